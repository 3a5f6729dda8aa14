#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qo::test {

// Writes the bytes as the whole file, creating its folder.
void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes);
// The whole file; empty when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& file);
// The names in a folder, sorted.
std::vector<std::string> FolderEntries(const std::filesystem::path& folder);

// Runs a program found on PATH with the arguments (the first is the program) and waits for it: its exit
// code, or -1 when it could not start or did not exit.
int RunProgram(std::vector<std::string> arguments);

// Runs the body in `count` forked processes at once (index 0 .. count-1) and answers their exit codes.
// The body's return value is the exit code; an exception in it exits with 99. The children leave with
// _exit, so no test harness state is torn down twice.
std::vector<int> RunInChildProcesses(int count, const std::function<int(int index)>& body);

} // namespace qo::test
