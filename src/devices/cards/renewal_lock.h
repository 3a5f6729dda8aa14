#pragma once

#include "platform/unique_fd.h"

#include <string>

namespace qo {

class TQOSession;

// One renewal per token among the user's processes: two at once would each clear the token and generate key
// pairs under the same ids. The lock is an exclusive flock on a file named after the token's serial number in
// the program's runtime folder ($XDG_RUNTIME_DIR/qoca/, else a folder of the user's own under /tmp), taken
// before anything on the token changes and held while the object lives; the process's end releases it
// whatever happens.
class TRenewalLock {
public:
    // The token of the device session. Raises QOException with a text for the user when another renewal of the
    // token holds the lock, or when the lock cannot be taken at all.
    explicit TRenewalLock(TQOSession* device);
    TRenewalLock(const TRenewalLock&) = delete;
    TRenewalLock& operator=(const TRenewalLock&) = delete;

    // The folder of the program's lock files, created (0700) when missing.
    static std::string RuntimeFolder();

private:
    platform::UniqueFd file_;
};

} // namespace qo
