/*
 * The constructor points the start-up values' log file into the fixture's temporary folder, turns
 * logging on and creates the log lock; the destructor undoes these in reverse order.
 */
#include "support/program_log_fixture.h"

#include "app/start_up_values.h"
#include "common/program_log.h"
#include "support/file_fixtures.h"

namespace qo::test {

ScopedProgramLog::ScopedProgramLog() {
    StartUpValues values;
    values.LogFilePath = File();
    SetStartUpValues(values);
    SetLoggingSwitch(true);
    CreateLogLock();
}

ScopedProgramLog::~ScopedProgramLog() {
    FreeLogLock();
    SetLoggingSwitch(false);
    ClearStartUpValues();
}

std::string ScopedProgramLog::Content() const {
    return ReadFileBytes(File());
}

} // namespace qo::test
