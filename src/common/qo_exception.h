#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace qo {

// The one failure type of the program: a message code (see the message layer) and a detail text.
// Code 0 means "no code": the text alone is what the user sees.
class QOException : public std::runtime_error {
public:
    explicit QOException(const std::string& text) : std::runtime_error(text) {}
    QOException(int code, const std::string& detail) : std::runtime_error(detail), code_(code), detail_(detail) {}

    int Code() const noexcept { return code_; }
    const std::string& Detail() const noexcept { return detail_; }

    // A failure that the user has already been shown (a box, a message code): whoever catches it logs it at
    // most, and never shows it a second time.
    bool AlreadyReported() const noexcept { return alreadyReported_; }
    QOException& MarkAlreadyReported() noexcept {
        alreadyReported_ = true;
        return *this;
    }

private:
    int code_ = 0;
    std::string detail_;
    bool alreadyReported_ = false;
};

// Whether the failure is a QOException marked as already reported.
bool IsAlreadyReported(const std::exception_ptr& failure) noexcept;

} // namespace qo
