/*
 * Turns OpenSSL's per-thread error queue into exception text.
 */
#include "common/openssl_error.h"

#include <openssl/err.h>

namespace qo {

std::string TakeOpenSslErrorText() {
    const char* data = nullptr;
    int flags = 0;
    const unsigned long code = ERR_get_error_all(nullptr, nullptr, nullptr, &data, &flags);
    // data belongs to the queue, so it is copied here before ERR_clear_error releases it.
    std::string detail = (flags & ERR_TXT_STRING) && data ? data : "";
    ERR_clear_error();
    if (code == 0) {
        return {};
    }
    char text[256];
    // The library's text is cut to fit the 256-byte buffer.
    ERR_error_string_n(code, text, sizeof text);
    return detail.empty() ? text : std::string(text) + " (" + detail + ")";
}

void ThrowOpenSslError(const std::string& what) {
    const std::string detail = TakeOpenSslErrorText();
    throw OpenSslError(detail.empty() ? what : what + ": " + detail);
}

} // namespace qo
