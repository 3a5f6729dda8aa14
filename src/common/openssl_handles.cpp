/*
 * Gives the text of the newest error in this thread's OpenSSL queue, not the oldest, and empties
 * the queue.
 */
#include "common/openssl_handles.h"

#include <openssl/err.h>

namespace qo {

std::string TakeOpenSslError() {
    const unsigned long code = ERR_peek_last_error();
    std::string text;
    if (code != 0) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        text = buffer;
    }
    ERR_clear_error();
    return text;
}

} // namespace qo
