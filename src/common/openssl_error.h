#pragma once

#include "common/qo_exception.h"

#include <string>

namespace qo {

// A failure that OpenSSL reported: its text is the library's.
class OpenSslError : public QOException {
public:
    using QOException::QOException;
};

// The oldest error of OpenSSL's error queue of this thread as text, with the detail the raiser added in
// brackets ("" when the queue is empty); the queue is cleared.
std::string TakeOpenSslErrorText();

// Raises OpenSslError with the text, followed by ": " and OpenSSL's error text when there is one.
[[noreturn]] void ThrowOpenSslError(const std::string& what);

} // namespace qo
