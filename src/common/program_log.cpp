#include "common/program_log.h"

#include "common/file_helpers.h"
#include "common/qo_exception.h"
#include "common/start_up_values.h"
#include "platform/os_info.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace qo {

namespace {

constexpr int kInUseIntervalMs = 200;
constexpr int kInUseLimitMs = 1000;

// The lock object lives for the whole process so that a thread entering it can never meet a freed one;
// "existing" is a state that the start-up and shut-down steps switch, guarded by the lock itself.
std::recursive_mutex logMutex;
bool logLockExists = false;
std::atomic<bool> loggingSwitch{false};
thread_local int logLockDepth = 0;

// Writes the whole text; the errno of a failed write, else 0.
int WriteAll(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n < 0 ? errno : EIO;
        }
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

// True when the file's last line lacks its line feed: a write cut short (a full disk, a crash) left part of a
// line, and the next line must not be glued to it.
bool EndsInsideALine(int fd) {
    struct stat status {};
    char last = '\n';
    return ::fstat(fd, &status) == 0 && status.st_size > 0 && ::pread(fd, &last, 1, status.st_size - 1) == 1 &&
           last != '\n';
}

// A log that is a symbolic link gets nothing; stderr says why, once for each path.
void ReportLinkedLogOnce(const std::string& path) {
    static std::string reported;
    if (reported != path) {
        reported = path;
        std::cerr << "qoca: the log file " << path << " is a symbolic link; nothing is written to it\n";
    }
}

[[noreturn]] void ThrowIoError(int error, const std::string& path) {
    throw QOException("I/O error " + std::to_string(error) + " writing " + path + ": " +
                      std::generic_category().message(error));
}

} // namespace

std::string CurrentLogTimeStamp() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    ::localtime_r(&now.tv_sec, &local);
    return FormatLogTimeStamp(local, static_cast<int>(now.tv_nsec / 1000000), platform::LocaleDateSeparator(),
                              platform::LocaleTimeSeparator());
}

std::string FormatLogTimeStamp(const std::tm& localTime, int milliseconds, char dateSeparator, char timeSeparator) {
    char text[96]; // room for any int the fields may hold
    std::snprintf(text, sizeof text, "%02d%c%02d%c%04d %02d%c%02d%c%02d%c%03d", localTime.tm_mday, dateSeparator,
                  localTime.tm_mon + 1, dateSeparator, localTime.tm_year + 1900, localTime.tm_hour, timeSeparator,
                  localTime.tm_min, timeSeparator, localTime.tm_sec, timeSeparator, milliseconds);
    return text;
}

bool EnterLogLock() {
    if (!loggingSwitch.load()) {
        return false;
    }
    logMutex.lock();
    if (!logLockExists) {
        logMutex.unlock();
        return false;
    }
    ++logLockDepth;
    return true;
}

void LeaveLogLock() {
    if (logLockDepth > 0) {
        --logLockDepth;
        logMutex.unlock();
    }
}

void CreateLogLock() {
    std::lock_guard guard(logMutex);
    logLockExists = true;
}

void FreeLogLock() {
    std::lock_guard guard(logMutex);
    logLockExists = false;
}

bool LogLockExists() {
    std::lock_guard guard(logMutex);
    return logLockExists;
}

void SetLoggingSwitch(bool on) {
    loggingSwitch.store(on);
}

bool LoggingSwitch() {
    return loggingSwitch.load();
}

void WriteLogLine(const std::string& text) {
    const LogLockGuard lock;
    if (!lock.Entered()) {
        return;
    }
    const std::string& path = LogFilePath();
    if (path.empty()) {
        return;
    }
    // Never through a link: a log named in a shared folder could otherwise be aimed at any file the user
    // may write.
    // Read access serves only to look at the last byte; a log the user may only write still takes lines.
    constexpr int kFlags = O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;
    int fd = ::open(path.c_str(), O_RDWR | kFlags, 0600);
    if (fd < 0 && errno == EACCES) {
        fd = ::open(path.c_str(), O_WRONLY | kFlags, 0600);
    }
    if (fd < 0) {
        if (errno == ELOOP) {
            ReportLinkedLogOnce(path);
        }
        return; // the line is dropped: the log is no place to report that the log cannot be opened
    }
    // Another program's lock is waited for; a holder that outlasts the wait keeps its lock, and the line is
    // still appended: a single O_APPEND write keeps it whole.
    for (int waited = 0; ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK && waited <= kInUseLimitMs;
         waited += kInUseIntervalMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kInUseIntervalMs));
    }
    const std::string line = CurrentLogTimeStamp() + " - " + text + "\n";
    const int writeError = WriteAll(fd, EndsInsideALine(fd) ? "\n" + line : line);
    const int closeError = ::close(fd) == 0 ? 0 : errno;
    if (writeError != 0 || closeError != 0) {
        ThrowIoError(writeError != 0 ? writeError : closeError, path);
    }
}

} // namespace qo
