#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>

namespace qo::test {

// Another process that holds an exclusive flock on a file (created when missing). The constructor returns
// once the lock is held. The child keeps it until Release() or the destruction of this object, or, when a
// holding time is given, until that time has passed.
class ChildFileLock {
public:
    explicit ChildFileLock(const std::string& path, std::chrono::milliseconds holdFor = std::chrono::milliseconds(0));
    ~ChildFileLock();
    ChildFileLock(const ChildFileLock&) = delete;
    ChildFileLock& operator=(const ChildFileLock&) = delete;

    // Ends the child and returns when it is gone, its lock with it.
    void Release();

private:
    pid_t pid_ = -1;
    int releaseFd_ = -1;
};

} // namespace qo::test
