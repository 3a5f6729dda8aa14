#pragma once

#include "support/temp_environment.h"

#include <string>

namespace qo::test {

// The program log as the settings module's start-up step leaves it, for the life of the object: a log file
// in a fresh folder (set as the start-up values' LogFilePath), the log lock created and the logging switch
// on. Undone on destruction, start-up values included.
class ScopedProgramLog {
public:
    ScopedProgramLog();
    ~ScopedProgramLog();
    ScopedProgramLog(const ScopedProgramLog&) = delete;
    ScopedProgramLog& operator=(const ScopedProgramLog&) = delete;

    std::string File() const { return dir_.Folder() + "qoca.log"; }
    // The whole log file; empty when it cannot be read.
    std::string Content() const;

private:
    TempDir dir_;
};

} // namespace qo::test
