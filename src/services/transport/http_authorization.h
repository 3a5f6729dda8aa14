#pragma once

#include <string>

namespace qo {

// "Basic " and the standard Base64 (no line breaks) of the user name, ":" and the password, nothing escaped.
// Unless noPrefix, the text is prefixed with "Authorization: ", or with "Proxy-Authorization: " forProxy.
// The answer carries the password: it never goes to a log.
std::string MakeBasicAuthorization(const std::string& user, const std::string& password, bool noPrefix = true,
                                   bool forProxy = false);

} // namespace qo
