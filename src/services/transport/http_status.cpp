/*
 * Turns a status text into a number, with 9999 for anything unreadable, and formats a code as the
 * result text.
 */
#include "services/transport/http_status.h"

#include <charconv>

namespace qo {

int HTTPStatusCode(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "404" gives 404, while "", "abc" and "200 " (trailing text) give 9999.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return kUnreadableHttpStatus;
    }
    return value;
}

std::string HTTPResultText(int code) {
    return "HTTP_RESULT=" + std::to_string(code);
}

} // namespace qo
