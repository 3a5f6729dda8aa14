#pragma once

#include <exception>
#include <string>

namespace qo {

// What the error label says when a step of a renewal fails, in the program's language. A fault of the service is
// said in the service's words, its first letter capitalised; the program's own failure texts stand as they are;
// the failures of the libraries and of the peer (transport, an HTTP status, an answer that is no SOAP, the token,
// OpenSSL) are said in an Italian text of their kind, and their own text is the failure's detail.
std::string RenewalFailureText(const std::exception& error);

// The library's or the peer's own text behind a failure whose label says it in other words, for the program log;
// empty when the label is the failure's own text.
std::string RenewalFailureDetail(const std::exception& error);

} // namespace qo
