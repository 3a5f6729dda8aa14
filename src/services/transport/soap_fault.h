#pragma once

#include "common/qo_exception.h"
#include "services/transport/http_client.h"
#include "services/transport/transport_texts.h"

#include <optional>
#include <string>
#include <utility>

namespace qo {

// A SOAP 1.1 Fault answered by the service: the text is the fault string; the fault code and the detail
// element (as XML text, empty when none) are kept. A port's fault types raise subclasses picked by the
// local name of the detail's element.
class SoapFault : public QOException {
public:
    SoapFault(std::string faultCode, const std::string& faultString, std::string detailName, std::string detail)
        : QOException(faultString), faultCode_(std::move(faultCode)), detailName_(std::move(detailName)),
          detail_(std::move(detail)) {}

    const std::string& FaultCode() const noexcept { return faultCode_; }
    std::string FaultString() const { return what(); }
    // The local name of the detail's first element; empty when the fault has no detail element.
    const std::string& DetailName() const noexcept { return detailName_; }
    const std::string& DetailXml() const noexcept { return detail_; }

private:
    std::string faultCode_;
    std::string detailName_;
    std::string detail_;
};

// No SOAP answer: the connection or TLS failed, the answer was an HTTP error without a Fault, or its body
// was no XML. Status is the HTTP status, 0 when none came back. The text is the user's (what() in Italian, Text in
// the session's language), by the transport's failure or the status; the reason is the library's or the peer's own
// text, which went to the program log.
class SoapTransportError : public TTransportFailure {
public:
    // An answer with this status that carries no result.
    SoapTransportError(int status, std::string reason)
        : TTransportFailure(ServiceStatusText(status, ltItalian)), status_(status), reason_(std::move(reason)) {}
    // No answer came back.
    explicit SoapTransportError(const THttpError& failure)
        : TTransportFailure(failure.what()), status_(0), failure_(failure.Kind()), reason_(failure.Reason()) {}

    int Status() const noexcept { return status_; }
    const std::string& Reason() const noexcept { return reason_; }
    std::string Text(TLanguageType language) const override {
        return failure_ ? HttpFailureText(*failure_, language) : ServiceStatusText(status_, language);
    }

private:
    int status_;
    std::optional<THttpFailure> failure_;
    std::string reason_;
};

// A SOAP answer that is not what its operation answers: a value that is no valid form of its type, or a result
// that is missing.
class SoapAnswerError : public QOException {
public:
    using QOException::QOException;
};

// A request that cannot be written: a value that is no UTF-8 text, or holds a character XML cannot carry. Nothing
// was sent.
class SoapRequestError : public QOException {
public:
    using QOException::QOException;
};

} // namespace qo
