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

inline constexpr char kInvalidServiceAnswerText[] = "Il servizio ha inviato una risposta non valida";
inline constexpr char kNoServiceConnectionText[] = "Impossibile connettersi al servizio";

// What the user is told, in Italian, when a service's answer with this status carries no result: 401 and 403
// ask to check the access data, a 2xx answer is an invalid one, any other (0: none came back) is no connection.
std::string ServiceStatusText(int status);

} // namespace qo
