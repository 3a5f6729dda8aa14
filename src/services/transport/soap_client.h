#pragma once

#include "common/openssl_handles.h"
#include "services/transport/http_client.h"
#include "services/transport/soap_port.h"
#include "services/transport/soap_xml.h"

#include <functional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace qo {

// Writes the request envelope of one operation on one line, in the form that the services' request
// rewriting expects: the operation element in the port's namespace, each parameter in no namespace, or in
// the port's namespace with its members for a port that qualifies them.
class SoapRequestWriter {
public:
    SoapRequestWriter(std::string_view portNamespace, std::string_view operation);
    SoapRequestWriter(const SoapPortDescriptor& port, std::string_view operation);
    // The parameters may be the user's credentials: they are wiped with the writer.
    ~SoapRequestWriter();
    SoapRequestWriter(SoapRequestWriter&&) = default;
    SoapRequestWriter& operator=(SoapRequestWriter&&) = default;

    const std::string& Operation() const { return operation_; }

    // A parameter; an unset optional is left out and an array sends one element per item.
    template <typename T> SoapRequestWriter& Param(std::string_view name, const T& value) {
        WriteSoapElement(body_, name, value, qualified_ ? "" : " xmlns=\"\"");
        return *this;
    }
    std::string Envelope() const;

private:
    std::string operation_;
    std::string body_;
    bool qualified_ = false;
};

// The answer of an operation: the response element of the body.
class SoapResponse {
public:
    SoapResponse(std::string operation, std::unique_ptr<pugi::xml_document> document, pugi::xml_node element)
        : operation_(std::move(operation)), document_(std::move(document)), element_(element) {}

    const pugi::xml_node& Element() const { return element_; }
    // The first "return" element as T. An operation with a result must answer one: without it (or with a
    // nil one) only an optional T reads as absent, any other raises QOException.
    template <typename T> T Return() const {
        T value{};
        const std::vector<pugi::xml_node> elements = SoapChildren(element_, "return");
        if (!elements.empty()) {
            ReadSoapValue(elements.front(), value);
        } else if constexpr (!IsSoapOptional<T>::value) {
            MissingReturn();
        }
        return value;
    }
    // The first child element of that local name as T, an array in the given form: the "<operation>Result"
    // of .NET-style services. Without it (or with a nil one) an optional T reads as absent and an array as
    // empty (the form of a null array); any other raises QOException, as Return does.
    template <typename T> T Member(std::string_view name, SoapArrayForm form = SoapArrayForm::Inline) const {
        T value{};
        if (SoapChildren(element_, name).empty()) {
            if constexpr (!IsSoapOptional<T>::value && !IsSoapVector<T>::value) {
                MissingReturn();
            }
            return value;
        }
        soap_detail::ReadMember(element_, name, form, value);
        return value;
    }
    // Every "return" element, for results sent as an inline array.
    template <typename T> std::vector<T> Returns() const {
        std::vector<T> values;
        for (const pugi::xml_node& element : SoapChildren(element_, "return")) {
            ReadSoapValue(element, values.emplace_back());
        }
        return values;
    }

private:
    [[noreturn]] void MissingReturn() const;

    std::string operation_;
    std::unique_ptr<pugi::xml_document> document_;
    pugi::xml_node element_;
};

// The largest SOAP answer that a call reads; a larger one ends the call while it arrives.
inline constexpr std::size_t kSoapAnswerLimit = 16 * 1024 * 1024;

// The transport's own time-outs, for a time-out of 0 or less: a minute to connect and for each pause while sending,
// and to receive as long as the largest answer takes on a slow line (the receive time-out also ends the whole call).
inline constexpr THttpTimeouts kSoapTransportTimeouts{60'000, 60'000, AnswerDeadlineMs(kSoapAnswerLimit)};

// The HTTP request of one call as the before-post hook sees it.
class TSoapHttpRequest {
public:
    TSoapHttpRequest(THttpHeaders& headers, THttpClient& client) : headers_(headers), client_(client) {}
    THttpHeaders& Headers() { return headers_; }
    // The proxy's credentials: for the client's own proxy when it has one, else for the system's proxy.
    void SetProxyCredentials(const std::string& user, const std::string& password);

private:
    THttpHeaders& headers_;
    THttpClient& client_;
};

// The SOAP 1.1 client of one call (or a few): POSTs the envelope as "text/xml; charset=utf-8" with the
// port's SOAPAction, no "Expect:" and no redirect, over the program's HTTP client with the proxy,
// time-outs and trust that its maker configured, and turns the answer into a response or an exception.
// An answer is taken only as a SOAP 1.1 or 1.2 envelope in UTF-8, without a document type declaration,
// of at most kSoapAnswerLimit bytes, whose body's first element is the operation's response (its name +
// "Response") or a Fault, and with a 2xx status unless it is a Fault.
class SoapClient {
public:
    SoapClient(const SoapPortDescriptor& port, std::string endpoint);
    ~SoapClient();
    SoapClient(const SoapClient&) = delete;
    SoapClient& operator=(const SoapClient&) = delete;

    const SoapPortDescriptor& Port() const { return port_; }
    std::string Endpoint;
    // The client's own proxy ("host" and port; none while the host is empty) with its credentials.
    // Without one, the system's proxy (the http_proxy, https_proxy and no_proxy environment) applies.
    std::string ProxyHost;
    int ProxyPort = 0;
    std::string ProxyUserName;
    std::string ProxyPassword;
    // Milliseconds; 0 or less takes the transport's own time-out (TransportTimeouts). Send and receive end a call
    // that moves nothing that long; the receive time-out also ends the whole call, however slowly the answer
    // trickles.
    int ConnectTimeout = 0;
    int SendTimeout = 0;
    int ReceiveTimeout = 0;
    // What a time-out of 0 or less takes: kSoapTransportTimeouts.
    THttpTimeouts TransportTimeouts = kSoapTransportTimeouts;

    // Before each call: sees the envelope and may replace it.
    std::function<void(std::string_view operation, std::string& envelope)> OnBeforeExecute;
    // After each answer: sees the response body before it is read.
    std::function<void(std::string_view operation, const std::string& response)> OnAfterExecute;
    // Before each POST: may add a header, set the proxy's credentials, or raise to stop the call.
    std::function<void(TSoapHttpRequest& request)> OnBeforePost;
    // Sees the server's certificate on every (fresh) connection and may refuse it before anything is sent.
    std::function<bool(X509* certificate)> PeerCheck;

    // Sends the operation's envelope and reads the answer. A SOAP Fault raises SoapFault (or the port's
    // subclass for its detail); no usable answer raises SoapTransportError.
    SoapResponse Invoke(std::string_view operation, std::string envelope);
    SoapResponse Invoke(const SoapRequestWriter& request) { return Invoke(request.Operation(), request.Envelope()); }

private:
    SoapResponse ReadAnswer(std::string_view operation, const THttpResponse& response, const std::string& text) const;

    const SoapPortDescriptor& port_;
    THttpClient http_;
};

} // namespace qo
