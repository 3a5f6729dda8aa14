#pragma once

#include <string>
#include <string_view>

namespace qo {

// The decimal value of an HTTP status text; 9999 when the text is not a number.
int HTTPStatusCode(std::string_view text);

// "HTTP_RESULT=" followed by the decimal code.
std::string HTTPResultText(int code);

// The status of an answer whose status line holds no code that can be read.
inline constexpr int kUnreadableHttpStatus = 9999;

} // namespace qo
