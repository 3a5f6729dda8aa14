#pragma once

#include <string>

namespace qo {

// The oldest error of OpenSSL's error queue of this thread as text, with the detail the raiser added in
// brackets ("" when the queue is empty); the queue is cleared.
std::string TakeOpenSslErrorText();

// Raises QOException with the text, followed by ": " and OpenSSL's error text when there is one.
[[noreturn]] void ThrowOpenSslError(const std::string& what);

} // namespace qo
