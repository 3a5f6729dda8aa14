#pragma once

#include <string>
#include <string_view>

namespace qo {

// The decimal value of an HTTP status text; 9999 when the text is not a number.
int HTTPStatusCode(std::string_view text);

// "HTTP_RESULT=" followed by the decimal code.
std::string HTTPResultText(int code);

} // namespace qo
