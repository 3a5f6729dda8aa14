#pragma once

#include <ctime>
#include <string>

namespace qo {

// The program log: one UTF-8 text file (LogFilePath of the start-up values) to which every part of the
// program appends single lines "dd/mm/yyyy hh:nn:ss:zzz - text" ended by LF, with the locale's date and
// time separators in place of "/" and ":". The file is opened and closed for every line and created with
// mode 0600.
//
// Lines are written only while the log lock exists (from the settings module's start-up step to its
// shut-down step) and the logging switch is on; other lines are dropped.

// Appends one line under the log lock. A file that another process holds locked (see IsFileInUse) is
// waited for in steps of 200 ms for at most 1,200 ms; the line is then appended all the same, so it comes
// late rather than never. While appending, the writer holds an exclusive flock when it can get one, so the
// lines of two programs never interleave. A file that cannot be opened or created drops the line silently;
// a log that is a symbolic link is never written through (stderr says so once). A line that follows a
// line cut short starts on a line of its own. An error while writing or closing raises QOException after
// the lock has been released.
void WriteLogLine(const std::string& text);

// The log lock: a process-wide lock, re-entrant within a thread, that also serialises writes to the
// settings store. EnterLogLock enters it when it exists and the logging switch is on, and tells whether it
// did; LeaveLogLock leaves it once for each successful EnterLogLock of this thread and does nothing else.
bool EnterLogLock();
void LeaveLogLock();

// Holds the log lock for a scope when it could be entered.
class LogLockGuard {
public:
    LogLockGuard() : entered_(EnterLogLock()) {}
    ~LogLockGuard() {
        if (entered_) {
            LeaveLogLock();
        }
    }
    LogLockGuard(const LogLockGuard&) = delete;
    LogLockGuard& operator=(const LogLockGuard&) = delete;

    bool Entered() const { return entered_; }

private:
    bool entered_;
};

// The start-up step creates the lock and turns the logging switch on; the shut-down step frees the lock.
// Freeing waits for a thread that holds the lock to leave it.
void CreateLogLock();
void FreeLogLock();
bool LogLockExists();
void SetLoggingSwitch(bool on);
bool LoggingSwitch();

// The time stamp of a log line: "dd/mm/yyyy hh:nn:ss:zzz" with the given separators.
std::string FormatLogTimeStamp(const std::tm& localTime, int milliseconds, char dateSeparator, char timeSeparator);
// The time stamp of a line written now, with the locale's separators.
std::string CurrentLogTimeStamp();

} // namespace qo
