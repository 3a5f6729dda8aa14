#pragma once

namespace qo {

// The settings module's start-up step: fixes the start-up values (program file and name, settings root,
// folders, log file), creates the log lock, keeps the log under its size cap, records where the program
// runs from in the user's hive, registers the program title with the shell and creates the writable folders.
void SettingsModuleStartUp();

// The settings module's shut-down step: deletes the files directly in the cache folder, frees the log lock
// and clears the start-up values.
void SettingsModuleShutDown();

} // namespace qo
