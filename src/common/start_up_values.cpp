/*
 * Keeps one process-wide StartUpValues record in a file-local variable and works out its contents
 * at start-up. ComputeStartUpFolders fills in the program names and every folder from the program
 * path and the shell folders. The caller then adds SettingsRoot (from SettingsRootFrom) and
 * LogFilePath (from LogFilePathFrom, which needs ProgramName and UserDataFolder already computed),
 * and hands the record to SetStartUpValues. The accessors return references into the stored
 * record, so a reference kept across SetStartUpValues or ClearStartUpValues shows the new
 * contents. The folder, log and cache helpers work on a record passed in, not on the stored one.
 */
#include "common/start_up_values.h"

#include "common/file_helpers.h"
#include "common/path_helpers.h"
#include "common/special_folders.h"
#include "common/text_utils.h"

#include <filesystem>
#include <utility>

namespace qo {

namespace {

constexpr char kProductFolder[] = "Quillora/";

StartUpValues current;

// A sub-folder of a folder that may be unknown (empty): then it is unknown too.
std::string Below(const std::string& folder, const char* subFolder) {
    // An unknown folder carries down the chain: with an empty local application data folder,
    // UserDataFolder is empty, and so are the upgrades, cache, temporary, CA and CRL cache folders
    // built below it.
    return folder.empty() ? std::string() : NormalizeFolder(folder) + subFolder;
}

} // namespace

const StartUpValues& CurrentStartUpValues() {
    return current;
}

void SetStartUpValues(const StartUpValues& values) {
    current = values;
}

void ClearStartUpValues() {
    current = StartUpValues{};
}

const std::string& ExePath() {
    return current.ExePath;
}
const std::string& ProgramName() {
    return current.ProgramName;
}
const std::string& ProductTitle() {
    return current.ProductTitle;
}
platform::RegistryRoot SettingsRoot() {
    return current.SettingsRoot;
}
const std::string& ProgramFolder() {
    return current.ProgramFolder;
}
const std::string& UserDataFolder() {
    return current.UserDataFolder;
}
const std::string& DocumentsFolder() {
    return current.DocumentsFolder;
}
const std::string& MachineDataFolder() {
    return current.MachineDataFolder;
}
const std::string& UpgradesFolder() {
    return current.UpgradesFolder;
}
const std::string& CacheFolder() {
    return current.CacheFolder;
}
const std::string& CaCacheFolder() {
    return current.CaCacheFolder;
}
const std::string& CrlCacheFolder() {
    return current.CrlCacheFolder;
}
const std::string& TempFolder() {
    return current.TempFolder;
}
const std::string& StampsFolder() {
    return current.StampsFolder;
}
const std::string& CertificatesFolder() {
    return current.CertificatesFolder;
}
const std::string& LogFilePath() {
    return current.LogFilePath;
}

StartUpValues ComputeStartUpFolders(const std::string& exePath) {
    StartUpValues values;
    values.ExePath = exePath;
    const std::string displayName = GetDisplayName(exePath);
    // When the display name is the whole path, the path itself is kept; otherwise the display name
    // is given the program file's own extension.
    values.ProgramName = displayName == exePath ? exePath : ChangeFileExt(displayName, ExtractFileExt(exePath));
    values.ProductTitle = kProductTitle;
    values.UserDataFolder = Below(GetLocalAppDataFolder(), kProductFolder);
    values.DocumentsFolder = Below(GetDocumentsFolder(), kProductFolder);
    // Everything up to and including the last '/': "/opt/q/qoca" gives "/opt/q/". With no '/',
    // rfind gives npos, npos + 1 wraps to 0 and the folder is empty.
    values.ProgramFolder = exePath.substr(0, exePath.rfind('/') + 1);
    // Each derived folder reads a field set above it, so UserDataFolder and DocumentsFolder must
    // be assigned first and CacheFolder before the CA and CRL folders; in any other order those
    // folders would come out empty.
    values.UpgradesFolder = Below(values.UserDataFolder, "upg/");
    values.CacheFolder = Below(values.UserDataFolder, "cache/");
    values.CaCacheFolder = Below(values.CacheFolder, "ca/");
    values.CrlCacheFolder = Below(values.CacheFolder, "crl/");
    values.StampsFolder = Below(values.DocumentsFolder, "stamps/");
    values.CertificatesFolder = Below(values.DocumentsFolder, "certificates/");
    values.TempFolder = Below(values.UserDataFolder, "tmp/");
    values.MachineDataFolder = Below(GetCommonAppDataFolder(), kProductFolder);
    return values;
}

platform::RegistryRoot SettingsRootFrom(const std::optional<std::string>& settingRegKey) {
    return settingRegKey && SameText(*settingRegKey, "LocalMachine") ? platform::RegistryRoot::LocalMachine
                                                                     : platform::RegistryRoot::CurrentUser;
}

std::string LogFilePathFrom(const std::optional<std::string>& logFilename, const StartUpValues& values) {
    // An explicit name is used as given and is not placed in UserDataFolder.
    if (logFilename && !IsBlank(*logFilename)) {
        return *logFilename;
    }
    return values.UserDataFolder.empty() ? std::string()
                                         : values.UserDataFolder + ChangeFileExt(values.ProgramName, ".log");
}

void DeleteOversizedLogFile(const std::string& logFilePath) {
    std::error_code error;
    // The error_code overloads never throw: a missing or unreadable file sets the error and is
    // left alone. The limit is exclusive, so a file of exactly 1000000 bytes stays.
    const std::uintmax_t size = std::filesystem::file_size(logFilePath, error);
    if (!error && size > static_cast<std::uintmax_t>(kLogFileSizeLimit)) {
        std::filesystem::remove(logFilePath, error); // a log that cannot be deleted just grows on
    }
}

void CreateWritableFolders(const StartUpValues& values) {
    // The user's data folder holds the log, caches and temporary files: the user's alone. The machine's
    // folder is shared, and the documents folders are the user's documents, made as the user makes folders.
    const std::pair<const std::string*, unsigned> folders[] = {
        {&values.TempFolder, 0700},    {&values.UpgradesFolder, 0700},     {&values.CacheFolder, 0700},
        {&values.CaCacheFolder, 0700}, {&values.CrlCacheFolder, 0700},     {&values.MachineDataFolder, 0777},
        {&values.StampsFolder, 0777},  {&values.CertificatesFolder, 0777},
    };
    for (const auto& [folder, mode] : folders) {
        // An empty entry stands for a folder whose shell folder could not be resolved, and it is
        // skipped.
        if (!folder->empty()) {
            ForceFolders(*folder, mode); // a missing folder shows when it is used; start-up goes on
        }
    }
}

void ClearCacheFolder(const StartUpValues& values) {
    if (!values.CacheFolder.empty() && DirectoryExists(values.CacheFolder)) {
        DeleteFiles(values.CacheFolder + "*.*"); // files that cannot be deleted stay until the next run
    }
}

} // namespace qo
