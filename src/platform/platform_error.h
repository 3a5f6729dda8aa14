#pragma once

#include <stdexcept>
#include <string>

namespace qo::platform {

// A failure of a platform facility: a store that cannot be read or parsed, a write that did not happen.
// The text names the file and what went wrong; it never carries a value that was being written.
class PlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace qo::platform
