/*
 * Builds a Basic credential from user and password, wiping the joined copy once encoded. For
 * example, "u" and "p" give "Basic dTpw".
 */
#include "services/transport/http_authorization.h"

#include "common/base64_codec.h"
#include "common/secure_wipe.h"

namespace qo {

std::string MakeBasicAuthorization(const std::string& user, const std::string& password, bool noPrefix, bool forProxy) {
    std::string credentials = user + ":" + password;
    std::string value = "Basic " + Base64EncodeText(credentials, false);
    WipeString(credentials);
    if (noPrefix) {
        return value;
    }
    return (forProxy ? "Proxy-Authorization: " : "Authorization: ") + value;
}

} // namespace qo
