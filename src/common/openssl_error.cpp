#include "common/openssl_error.h"

#include "common/qo_exception.h"

#include <openssl/err.h>

namespace qo {

std::string TakeOpenSslErrorText() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) {
        return {};
    }
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

void ThrowOpenSslError(const std::string& what) {
    const std::string detail = TakeOpenSslErrorText();
    throw QOException(detail.empty() ? what : what + ": " + detail);
}

} // namespace qo
