#pragma once

#include "platform/registry_hive.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qo {

// The process-wide start-up values: fixed once by the settings module's start-up step, read-only
// afterwards, cleared by its shut-down step. Folders end with "/".
struct StartUpValues {
    std::string ExePath;     // the program file, canonical
    std::string ProgramName; // the program file's name ("qoca")
    std::string ProductTitle;
    platform::RegistryRoot SettingsRoot = platform::RegistryRoot::CurrentUser;
    std::string ProgramFolder;
    std::string UserDataFolder;     // local application data + "Quillora/"
    std::string DocumentsFolder;    // documents + "Quillora/"
    std::string MachineDataFolder;  // common application data + "Quillora/"
    std::string UpgradesFolder;     // UserDataFolder + "upg/"
    std::string CacheFolder;        // UserDataFolder + "cache/"
    std::string CaCacheFolder;      // CacheFolder + "ca/"
    std::string CrlCacheFolder;     // CacheFolder + "crl/"
    std::string TempFolder;         // UserDataFolder + "tmp/"
    std::string StampsFolder;       // DocumentsFolder + "stamps/"
    std::string CertificatesFolder; // DocumentsFolder + "certificates/"
    std::string LogFilePath;
};

inline constexpr char kProductTitle[] = "Quillora";
// A log file larger than this is deleted at start-up.
inline constexpr std::int64_t kLogFileSizeLimit = 1000000;

// The values of this run. Set by the start-up step (and by tests), cleared by the shut-down step.
const StartUpValues& CurrentStartUpValues();
void SetStartUpValues(const StartUpValues& values);
void ClearStartUpValues();

const std::string& ExePath();
const std::string& ProgramName();
const std::string& ProductTitle();
platform::RegistryRoot SettingsRoot();
const std::string& ProgramFolder();
const std::string& UserDataFolder();
const std::string& DocumentsFolder();
const std::string& MachineDataFolder();
const std::string& UpgradesFolder();
const std::string& CacheFolder();
const std::string& CaCacheFolder();
const std::string& CrlCacheFolder();
const std::string& TempFolder();
const std::string& StampsFolder();
const std::string& CertificatesFolder();
const std::string& LogFilePath();

// The pieces of the start-up step that need no registry.

// ExePath, ProgramName, ProductTitle and every folder, from the program file and the shell folders (the
// documents folder is created when missing). A shell folder that cannot be resolved leaves its folder and
// those below it empty. SettingsRoot and LogFilePath are left at their defaults.
StartUpValues ComputeStartUpFolders(const std::string& exePath);

// The settings root that the machine-wide value "SettingRegKey" chooses: "LocalMachine" in any letter case
// gives the machine root; anything else, a missing value included, the user root.
platform::RegistryRoot SettingsRootFrom(const std::optional<std::string>& settingRegKey);

// The log file: the value "LogFilename" unchanged when it holds more than blanks, else ProgramName with the
// extension ".log" in UserDataFolder (empty when UserDataFolder is unknown).
std::string LogFilePathFrom(const std::optional<std::string>& logFilename, const StartUpValues& values);

// Deletes the log file when it is larger than kLogFileSizeLimit; a file that cannot be sized is kept.
void DeleteOversizedLogFile(const std::string& logFilePath);

// Creates the writable folders with their missing parents; a folder that cannot be created is skipped
// (the program goes on without it).
void CreateWritableFolders(const StartUpValues& values);

// The shut-down step's clean-up: every file directly in CacheFolder is deleted; sub-folders, the files in
// them and dot-names stay; a file that cannot be deleted is skipped.
void ClearCacheFolder(const StartUpValues& values);

} // namespace qo
