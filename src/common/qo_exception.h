#pragma once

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

private:
    int code_ = 0;
    std::string detail_;
};

} // namespace qo
