#include "services/transport/http_status.h"

#include <charconv>

namespace qo {

int HTTPStatusCode(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return kUnreadableHttpStatus;
    }
    return value;
}

std::string HTTPResultText(int code) {
    return "HTTP_RESULT=" + std::to_string(code);
}

std::string ServiceStatusText(int status) {
    const std::string code = std::to_string(status);
    if (status == 401 || status == 403) {
        return "Accesso al servizio negato (" + code + "): verificare i dati di accesso";
    }
    if (status >= 200 && status < 300) {
        return kInvalidServiceAnswerText;
    }
    return std::string(kNoServiceConnectionText) + " (" + code + ")";
}

} // namespace qo
