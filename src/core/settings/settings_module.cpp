#include "core/settings/settings_module.h"

#include "common/program_log.h"
#include "common/qo_exception.h"
#include "common/start_up_values.h"
#include "common/windows_version_code.h"
#include "core/settings/setting_options.h"
#include "core/settings/setting_store.h"
#include "platform/program_file.h"
#include "platform/removable_drive.h"
#include "platform/store_problems.h"

#include <string>

namespace qo {

namespace {

using platform::RegistryRoot;

// Where the shell keeps the display names of programs: the newer place from Windows Vista on (a version
// code above 7), the older one before; on Linux the version code is 0.
std::string ShellTitleKeyPath() {
    return GetWindowsVersionCode() > 7 ? "Software\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\Shell"
                                       : "Software\\Microsoft\\Windows\\ShellNoRoam";
}

// The start-up records are a convenience for other programs of the family; a user hive that refuses them
// must not stop the program, so a refused write is only logged.
template <typename Write> void WriteStartUpRecord(const char* what, Write write) {
    try {
        write();
    } catch (const QOException& error) {
        WriteLogLine(std::string("Error: ") + what + ": " + error.what());
    }
}

// Every write replaces the user's hive file under its lock, so a record that is already stored as it would
// be written is left alone: from the second start on, nothing is rewritten.
void WriteRecordString(RegistryRoot root, std::string_view path, std::string_view section, std::string_view name,
                       const std::string& value) {
    const std::string absent = value + '\x01';
    if (TSettingOptions::ReadRegistryString(root, path, section, name, absent) != value) {
        TSettingOptions::WriteRegistryString(root, path, section, name, value);
    }
}

void WriteRecordBool(RegistryRoot root, std::string_view path, std::string_view section, std::string_view name,
                     bool value) {
    if (TSettingOptions::ReadRegistryBool(root, path, section, name, !value) != value) {
        TSettingOptions::WriteRegistryBool(root, path, section, name, value);
    }
}

// A start-up value that cannot be read (a hive that is unreadable or malformed) counts as missing: the
// program starts with the user root and the default log file.
std::string ReadMachineValue(std::string_view name) {
    try {
        return TSettingOptions::ReadMachineString(name, "");
    } catch (const QOException&) {
        return {};
    }
}

std::string ReadRootValue(std::string_view name) {
    try {
        return TSettingOptions::ReadRootString(name, "");
    } catch (const QOException&) {
        return {};
    }
}

// A damaged store is reported where it is read, in the middle of any flow: the report never raises.
void LogStoreProblem(const std::string& text) {
    try {
        WriteLogLine("Error: " + text);
    } catch (const QOException&) {
        // The log itself failed; nothing else can be told.
    }
}

} // namespace

void SettingsModuleStartUp() {
    // The registry helpers address the program's own subkey by ProgramName, so the values are published as
    // soon as each is known.
    StartUpValues values = ComputeStartUpFolders(platform::ProgramFilePath());
    SetStartUpValues(values);
    CreateLogLock();
    SetLoggingSwitch(true);

    values.SettingsRoot = SettingsRootFrom(ReadMachineValue("SettingRegKey"));
    SetStartUpValues(values);
    values.LogFilePath = LogFilePathFrom(ReadRootValue("LogFilename"), values);
    SetStartUpValues(values);
    DeleteOversizedLogFile(values.LogFilePath);
    // The folders (the default log's among them) come first, so that on a first run a refused record below
    // is logged too.
    CreateWritableFolders(values);

    const bool onRemovableDrive = platform::IsOnRemovableDrive(values.ProgramFolder);
    WriteStartUpRecord("InUSB", [&] {
        WriteRecordBool(RegistryRoot::CurrentUser, kProductKeyPath, values.ProgramName, "InUSB", onRemovableDrive);
        WriteRecordString(RegistryRoot::CurrentUser, kProductKeyPath, values.ProgramName,
                          onRemovableDrive ? "PathAppUSB" : "PathApp", values.ProgramFolder);
    });
    WriteStartUpRecord("MuiCache", [&] {
        WriteRecordString(RegistryRoot::CurrentUser, ShellTitleKeyPath(), "MuiCache", values.ExePath,
                          values.ProductTitle);
    });

    // From here on the log can take what the stores read past; what they met before is handed over now.
    platform::SetStoreProblemTarget(LogStoreProblem);
    WriteLogLine("SettingRegKey=" + ReadMachineValue("SettingRegKey"));
}

void SettingsModuleShutDown() {
    platform::SetStoreProblemTarget(nullptr);
    ClearCacheFolder(CurrentStartUpValues());
    FreeLogLock();
    ClearStartUpValues();
}

} // namespace qo
