/*
 * Builds SOAP 1.1 request envelopes, posts them over HTTP and turns the answer into a parsed
 * response or an exception. SoapRequestWriter keeps the opening tag and content of the operation
 * element in body_, and Envelope wraps that in the fixed envelope and closes the element.
 * SoapClient::Invoke sets up the HTTP client's proxy and time-outs, posts the envelope with the
 * port's SOAPAction header, calls the optional hooks around the exchange and parses the body with
 * pugixml. A SOAP fault in the body is raised before the HTTP status is looked at, through a port
 * fault type when one matches the detail element, otherwise as a plain SoapFault.
 */
#include "services/soap_client.h"

#include "common/text_utils.h"
#include "services/soap_fault.h"

#include <algorithm>
#include <sstream>

namespace qo {

namespace {

constexpr std::string_view kEnvelopeOpen =
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
    "<SOAP-ENV:Body>";
constexpr std::string_view kEnvelopeClose = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

// Text, comment and other non-element nodes are skipped. A null parent has no children, so it
// yields a null node, which lets callers chain lookups without checking each step.
pugi::xml_node FirstElement(const pugi::xml_node& parent) {
    for (const pugi::xml_node child : parent.children()) {
        if (child.type() == pugi::node_element) {
            return child;
        }
    }
    return {};
}

// The first of SoapChildren's matches, or a null node when there is none, so a missing element
// reads as false in the callers' tests.
pugi::xml_node Child(const pugi::xml_node& parent, std::string_view localName) {
    const std::vector<pugi::xml_node> children = SoapChildren(parent, localName);
    return children.empty() ? pugi::xml_node() : children.front();
}

// Prints the node with its own tags and no added indentation or line breaks (format_raw), so the
// fault detail keeps the markup the server sent.
std::string OuterXml(const pugi::xml_node& node) {
    std::ostringstream text;
    node.print(text, "", pugi::format_raw);
    return text.str();
}

// Each port fault type whose ElementName equals the detail element's local name gets Raise with
// the generic fault and the element. If every Raise returns instead of throwing, the plain
// SoapFault below is thrown, so the function never returns.
[[noreturn]] void RaiseFault(const SoapPortDescriptor& port, const pugi::xml_node& fault) {
    const pugi::xml_node detail = Child(fault, "detail");
    const pugi::xml_node detailElement = FirstElement(detail);
    const SoapFault soapFault(SoapElementText(Child(fault, "faultcode")), SoapElementText(Child(fault, "faultstring")),
                              detailElement ? std::string(SoapLocalName(detailElement)) : std::string(),
                              detail ? OuterXml(detail) : std::string());
    if (detailElement) {
        for (const SoapFaultType& type : port.FaultTypes) {
            if (type.ElementName == SoapLocalName(detailElement)) {
                type.Raise(soapFault, detailElement);
            }
        }
    }
    throw soapFault;
}

} // namespace

// Writes only the opening tag, with the namespace escaped; for operation "Sign" and namespace
// "urn:x" body_ starts as <Sign xmlns="urn:x">, and Envelope adds the matching </Sign>.
SoapRequestWriter::SoapRequestWriter(std::string_view portNamespace, std::string_view operation)
    : operation_(operation) {
    body_ += '<';
    body_ += operation;
    body_ += " xmlns=\"";
    AppendSoapEscaped(body_, portNamespace);
    body_ += "\">";
}

SoapRequestWriter::SoapRequestWriter(const SoapPortDescriptor& port, std::string_view operation)
    : SoapRequestWriter(port.Namespace, operation) {
    qualified_ = port.QualifiedMembers;
}

// The extra 3 in the reserve is the "</" and ">" of the closing tag. body_ is left untouched, so
// Envelope can be called again.
std::string SoapRequestWriter::Envelope() const {
    std::string envelope;
    envelope.reserve(kEnvelopeOpen.size() + body_.size() + operation_.size() + kEnvelopeClose.size() + 3);
    envelope += kEnvelopeOpen;
    envelope += body_;
    envelope += "</" + operation_ + ">";
    envelope += kEnvelopeClose;
    return envelope;
}

// When the client uses its own tunnel or HTTP proxy, both slots get the credentials with basic
// authentication, whichever of them carries the request. Otherwise they go to the system proxy's
// credentials.
void TSoapHttpRequest::SetProxyCredentials(const std::string& user, const std::string& password) {
    if (client_.WebTunnel.Enabled || client_.HttpProxy.Enabled) {
        for (TProxySlot* slot : {&client_.WebTunnel, &client_.HttpProxy}) {
            slot->UserName = user;
            slot->Password = password;
            slot->Authentication = paBasic;
        }
    } else {
        client_.SystemProxyUserName = user;
        client_.SystemProxyPassword = password;
    }
}

SoapClient::SoapClient(const SoapPortDescriptor& port, std::string endpoint)
    : Endpoint(std::move(endpoint)), port_(port) {}

SoapClient::~SoapClient() = default;

SoapResponse SoapClient::Invoke(std::string_view operation, std::string envelope) {
    if (OnBeforeExecute) {
        OnBeforeExecute(operation, envelope);
    }

    http_.FollowRedirects = false; // a redirected POST would resend the body and the credentials
    // Negative time-outs are clamped to zero before they reach the HTTP client.
    http_.Timeouts = {std::max(ConnectTimeout, 0), std::max(SendTimeout, 0), std::max(ReceiveTimeout, 0)};
    // A non-empty ProxyHost turns the system proxy off and fills both slots alike. An empty one
    // writes both slots as disabled. Basic authentication is set only when a proxy user name is
    // given.
    const bool ownProxy = !ProxyHost.empty();
    http_.UseSystemProxy = !ownProxy;
    for (TProxySlot* slot : {&http_.WebTunnel, &http_.HttpProxy}) {
        *slot = TProxySlot{ownProxy,      ProxyHost,     ProxyPort,
                           ProxyUserName, ProxyPassword, ProxyUserName.empty() ? paNone : paBasic};
    }

    THttpRequest request;
    request.Method = THttpMethod::Post;
    request.Address = Endpoint;
    request.Body = std::move(envelope);
    request.Headers.Add("Content-Type", "text/xml; charset=utf-8");
    request.Headers.Add("SOAPAction", port_.SoapActionHeader(operation));
    // A blank value makes libcurl send no "Expect:" header of its own.
    request.Headers.Add("Expect", " ");
    request.PeerCheck = PeerCheck;
    // The hook sees the request headers and the HTTP client through TSoapHttpRequest, so it can
    // add headers or proxy credentials before the post.
    if (OnBeforePost) {
        TSoapHttpRequest hookRequest(request.Headers, http_);
        OnBeforePost(hookRequest);
    }

    std::ostringstream body;
    THttpResponse response;
    // Only THttpError is turned into SoapTransportError, with status 0 since no answer arrived;
    // other exceptions pass through unchanged.
    try {
        response = http_.Execute(request, body);
    } catch (const THttpError& e) {
        throw SoapTransportError(0, e.what());
    }
    const std::string text = body.str();
    // The hook gets the raw answer text before any parsing, even when it is an error status or not
    // XML.
    if (OnAfterExecute) {
        OnAfterExecute(operation, text);
    }

    auto document = std::make_unique<pugi::xml_document>();
    const pugi::xml_parse_result parsed = document->load_buffer(text.data(), text.size());
    const pugi::xml_node envelopeElement = document->document_element();
    // When parsing fails, bodyElement and first are null, so no fault is tried and the checks
    // below decide.
    const pugi::xml_node bodyElement = parsed ? Child(envelopeElement, "Body") : pugi::xml_node();
    const pugi::xml_node first = FirstElement(bodyElement);
    // A fault is raised ahead of the status check because SOAP 1.1 servers send faults with HTTP
    // 500; such an answer becomes the server's fault, not a transport error.
    if (first && SoapLocalName(first) == "Fault") {
        RaiseFault(port_, first);
    }
    // The status text is appended only when present: "HTTP 503 Service Unavailable", or just "HTTP
    // 503".
    if (response.Status >= 400) {
        throw SoapTransportError(response.Status, "HTTP " + std::to_string(response.Status) +
                                                      (response.StatusText.empty() ? "" : " " + response.StatusText));
    }
    if (!parsed || SoapLocalName(envelopeElement) != "Envelope" || !bodyElement) {
        throw SoapTransportError(response.Status, "The answer of " + std::string(operation) + " is no SOAP message");
    }
    // The document moves into the response with the node, because pugixml nodes belong to their
    // document and must not outlive it.
    return SoapResponse(std::move(document), first);
}

} // namespace qo
