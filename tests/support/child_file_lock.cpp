/*
 * Forks a child that takes an exclusive flock on a file and holds it, so a test can meet a lock
 * held by another process. The child writes one byte on the ready pipe once it holds the lock.
 * Closing the parent's end of the release pipe wakes the child to exit. Release closes that end
 * and reaps the child; the destructor calls it.
 */
#include "support/child_file_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qo::test {

namespace {

// Runs in the forked child: only system calls from here on.
[[noreturn]] void HoldLock(const char* path, int readyFd, int releaseFd, int holdMs) {
    const int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // On failure the child exits without writing, so the parent's read sees end of file.
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
        ::_exit(1);
    }
    const char ready = 'L';
    if (::write(readyFd, &ready, 1) != 1) {
        ::_exit(1);
    }
    pollfd release{releaseFd, POLLIN, 0};
    // poll returns when release becomes readable, as it does at end of file once the parent closes
    // its end, or when holdMs elapses. Only a failed poll, such as one interrupted by a signal,
    // loops.
    while (::poll(&release, 1, holdMs > 0 ? holdMs : -1) < 0) {
    }
    ::_exit(0);
}

} // namespace

ChildFileLock::ChildFileLock(const std::string& path, std::chrono::milliseconds holdFor) {
    int ready[2];
    int release[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot create the pipes of the lock holder");
    }
    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error("cannot start the lock holder");
    }
    // Each side closes the pipe ends it does not use. Without that, the parent's read could not
    // see end of file when the child dies, and the child would not see its release.
    if (pid_ == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        HoldLock(path.c_str(), ready[1], release[0], static_cast<int>(holdFor.count()));
    }
    ::close(ready[1]);
    ::close(release[0]);
    releaseFd_ = release[1];
    char byte = 0;
    const bool locked = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (!locked) {
        // The destructor does not run after a constructor throws, so the child is reaped here.
        Release();
        throw std::runtime_error("the lock holder could not lock " + path);
    }
}

ChildFileLock::~ChildFileLock() {
    Release();
}

void ChildFileLock::Release() {
    if (releaseFd_ >= 0) {
        ::close(releaseFd_);
        releaseFd_ = -1;
    }
    if (pid_ > 0) {
        int status = 0;
        // Retries only when interrupted; any other error also ends the wait.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
}

} // namespace qo::test
