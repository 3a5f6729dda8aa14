#pragma once

#include "common/qo_exception.h"
#include "core/settings/language_type.h"

#include <exception>
#include <string>

namespace qo {

// What the user is told of a service's transport, kept in the data module's table of the translations: each text
// in Italian, and in English for an English session.
enum class TTransportText {
    NoConnection,   // nothing came back: refused, dropped, TLS or certificate failure
    TimedOut,       // an idle watchdog or the request's deadline
    AnswerTooLarge, // the answer passed the request's limit
    InvalidAnswer,  // an answer came, but not one the program can read
};

std::string TransportText(TTransportText text, TLanguageType language);

// What an answer with this status says when it carries no result: 401 and 403 ask to check the access data, a 2xx
// answer is an invalid one, any other (0: none came back) is no connection; all but the 2xx name the status.
std::string ServiceStatusText(int status, TLanguageType language);

// A failure of a service's transport that the program words itself. Its what() is the Italian text; whoever
// shows it to the user asks for the text in the session's language.
class TTransportFailure : public QOException {
public:
    using QOException::QOException;

    virtual std::string Text(TLanguageType language) const = 0;
};

// The text of a failure for the user in the language: a transport failure's words in it, any other failure its
// own text.
std::string FailureTextIn(const std::exception& failure, TLanguageType language);

} // namespace qo
