/*
 * Wraps an operation in a SOAP 1.1 envelope, posts it over THttpClient and checks the answer.
 * SoapRequestWriter holds the operation's element in body_, and Envelope closes it and wraps it.
 * SoapClient::Invoke first copies its time-outs and proxy into the HTTP client and adds the SOAP
 * headers. It then lets the hooks see or change the request, sends it, and hands the text to
 * ReadAnswer. ReadAnswer requires UTF-8, well-formed XML with no DOCTYPE, and a SOAP 1.1 or 1.2
 * envelope; it raises a fault when the body starts with one, and otherwise needs a 2xx status and
 * an element named after the operation plus "Response".
 */
#include "services/transport/soap_client.h"

#include "common/program_log.h"
#include "common/secure_wipe.h"
#include "common/text_utils.h"
#include "platform/text_encoding.h"
#include "services/transport/service_text.h"
#include "services/transport/soap_fault.h"

#include <sstream>

namespace qo {

namespace {

constexpr std::string_view kEnvelopeOpen =
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
    "<SOAP-ENV:Body>";
constexpr std::string_view kEnvelopeClose = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

// Skips text, comments and other non-element nodes, and gives a null node when there is no
// element.
pugi::xml_node FirstElement(const pugi::xml_node& parent) {
    for (const pugi::xml_node child : parent.children()) {
        if (child.type() == pugi::node_element) {
            return child;
        }
    }
    return {};
}

// Gives a null node when nothing matches, which lets RaiseFault chain calls such as
// Child(Child(fault, "Code"), "Value") without checks.
pugi::xml_node Child(const pugi::xml_node& parent, std::string_view localName) {
    const std::vector<pugi::xml_node> children = SoapChildren(parent, localName);
    return children.empty() ? pugi::xml_node() : children.front();
}

// The node and its whole subtree as text, with no indentation or line breaks added.
std::string OuterXml(const pugi::xml_node& node) {
    std::ostringstream text;
    node.print(text, "", pugi::format_raw);
    return text.str();
}

constexpr std::string_view kSoap11Namespace = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr std::string_view kSoap12Namespace = "http://www.w3.org/2003/05/soap-envelope";

// The namespace URI of the document's root element, from its own declarations (it has no parent to
// inherit one from).
std::string_view RootNamespace(const pugi::xml_node& root) {
    // For example, "soap:Envelope" is looked up under xmlns:soap and "Envelope" under xmlns. A
    // missing declaration gives an empty value, which fails the namespace check in ReadAnswer.
    const std::string_view name = root.name();
    const auto colon = name.find(':');
    const std::string declaration =
        colon == std::string_view::npos ? std::string("xmlns") : "xmlns:" + std::string(name.substr(0, colon));
    return root.attribute(declaration.c_str()).value();
}

// A SOAP 1.1 fault has faultcode, faultstring and detail; a SOAP 1.2 one Code/Value, Reason/Text and Detail.
[[noreturn]] void RaiseFault(const SoapPortDescriptor& port, const pugi::xml_node& fault) {
    // The SOAP 1.1 names are tried first; the 1.2 names are read only when neither faultcode nor
    // faultstring is found.
    pugi::xml_node code = Child(fault, "faultcode");
    pugi::xml_node text = Child(fault, "faultstring");
    pugi::xml_node detail = Child(fault, "detail");
    if (!code && !text) {
        code = Child(Child(fault, "Code"), "Value");
        text = Child(Child(fault, "Reason"), "Text");
        detail = Child(fault, "Detail");
    }
    // The first element inside the detail gives the local name that selects a typed fault.
    const pugi::xml_node detailElement = FirstElement(detail);
    const SoapFault soapFault(CutServiceText(SoapElementText(code)), CutServiceText(SoapElementText(text)),
                              detailElement ? std::string(SoapLocalName(detailElement)) : std::string(),
                              detail ? OuterXml(detail) : std::string());
    // Each fault type whose element name matches is given the chance to raise its own exception
    // from the detail element. When none raises, the plain SoapFault is thrown.
    if (detailElement) {
        for (const SoapFaultType& type : port.FaultTypes) {
            if (type.ElementName == SoapLocalName(detailElement)) {
                type.Raise(soapFault, detailElement);
            }
        }
    }
    throw soapFault;
}

// The user is told by the status; the peer's own account goes to the log.
[[noreturn]] void RaiseTransport(std::string_view operation, int status, std::string reason) {
    WriteLogLine("SoapClient : " + std::string(operation) + " : " + reason);
    throw SoapTransportError(status, std::move(reason));
}

[[noreturn]] void RaiseNoSoap(std::string_view operation, const THttpResponse& response, std::string_view why) {
    // Only statuses from 200 to 299 count as success.
    const bool success = response.Status >= 200 && response.Status < 300;
    if (!success) {
        // An HTTP failure says more than what its body is not.
        RaiseTransport(operation, response.Status,
                       "HTTP " + std::to_string(response.Status) +
                           (response.StatusText.empty() ? std::string() : " " + CutServiceText(response.StatusText)));
    }
    // Reached only for a 2xx status, where the shape of the body is the only reason left to give.
    RaiseTransport(operation, response.Status,
                   "The answer of " + std::string(operation) + " is no SOAP message: " + std::string(why));
}

} // namespace

// Opens the operation's element with the port's namespace as its default namespace. The closing
// tag is added only by Envelope, so body_ holds an open element until then.
SoapRequestWriter::SoapRequestWriter(std::string_view portNamespace, std::string_view operation)
    : operation_(operation) {
    body_ += '<';
    body_ += operation;
    body_ += " xmlns=\"";
    AppendSoapText(body_, portNamespace, operation);
    body_ += "\">";
}

SoapRequestWriter::SoapRequestWriter(const SoapPortDescriptor& port, std::string_view operation)
    : SoapRequestWriter(port.Namespace, operation) {
    qualified_ = port.QualifiedMembers;
}

// body_ may carry the user's credentials, so it is wiped when the writer ends.
SoapRequestWriter::~SoapRequestWriter() {
    WipeString(body_);
}

std::string SoapRequestWriter::Envelope() const {
    std::string envelope;
    // The 3 extra bytes are the "</" and ">" around the closing operation name.
    envelope.reserve(kEnvelopeOpen.size() + body_.size() + operation_.size() + kEnvelopeClose.size() + 3);
    envelope += kEnvelopeOpen;
    envelope += body_;
    envelope += "</" + operation_ + ">";
    envelope += kEnvelopeClose;
    return envelope;
}

void TSoapHttpRequest::SetProxyCredentials(const std::string& user, const std::string& password) {
    // When either proxy slot is on, both slots get the credentials with basic authentication;
    // otherwise the credentials go to the system proxy.
    if (client_.WebTunnel.Enabled || client_.HttpProxy.Enabled) {
        for (TProxySlot* slot : {&client_.WebTunnel, &client_.HttpProxy}) {
            slot->UserName = user;
            slot->Password = password;
            slot->Authentication = hpBasic;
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
    // A time-out of 0 or less on this client falls back to the transport-wide one. For example,
    // ConnectTimeout 0 with TransportTimeouts.Connect 15 000 gives 15 000 ms.
    const auto orTransports = [](int timeout, int transports) {
        return timeout > 0 ? timeout : transports;
    };
    http_.Timeouts = {orTransports(ConnectTimeout, TransportTimeouts.Connect),
                      orTransports(SendTimeout, TransportTimeouts.Send),
                      orTransports(ReceiveTimeout, TransportTimeouts.Receive)};
    // A non-empty ProxyHost turns both slots on with the same host, port and credentials and turns
    // the system proxy off. An empty one turns both slots off, so the system proxy applies. Basic
    // authentication is set only when a proxy user name is given.
    const bool ownProxy = !ProxyHost.empty();
    http_.UseSystemProxy = !ownProxy;
    for (TProxySlot* slot : {&http_.WebTunnel, &http_.HttpProxy}) {
        *slot = TProxySlot{ownProxy,      ProxyHost,     ProxyPort,
                           ProxyUserName, ProxyPassword, ProxyUserName.empty() ? hpNone : hpBasic};
    }

    // The receive time-out doubles as the deadline for the whole request, and the answer is capped
    // at kSoapAnswerLimit bytes.
    THttpRequest request(Endpoint, kSoapAnswerLimit, http_.Timeouts.Receive);
    request.Method = THttpMethod::Post;
    request.Body = std::move(envelope);
    request.Headers.Add("Content-Type", "text/xml; charset=utf-8");
    request.Headers.Add("SOAPAction", port_.SoapActionHeader(operation));
    // A blank value makes libcurl send no "Expect:" header of its own.
    request.Headers.Add("Expect", " ");
    request.PeerCheck = PeerCheck;
    // The hook sees the request's headers and the HTTP client, so it can add headers or set proxy
    // credentials before anything is sent.
    if (OnBeforePost) {
        TSoapHttpRequest hookRequest(request.Headers, http_);
        OnBeforePost(hookRequest);
    }

    std::ostringstream body;
    THttpResponse response;
    // The envelope may carry the user's credentials: it goes once it has been sent.
    const TStringWiper wipeEnvelope(request.Body);
    try {
        response = http_.Execute(request, body);
    } catch (const THttpError& e) {
        // The client logged its reason already.
        throw SoapTransportError(e);
    }
    // OnAfterExecute sees the raw answer before any check, even when ReadAnswer goes on to refuse
    // it.
    const std::string text = body.str();
    if (OnAfterExecute) {
        OnAfterExecute(operation, text);
    }
    return ReadAnswer(operation, response, text);
}

SoapResponse SoapClient::ReadAnswer(std::string_view operation, const THttpResponse& response,
                                    const std::string& text) const {
    if (!platform::IsValidUtf8(text)) {
        RaiseNoSoap(operation, response, "it is not UTF-8 text");
    }
    auto document = std::make_unique<pugi::xml_document>();
    // Whitespace that is all of an element's text is a value (xs:string keeps it); a DOCTYPE is read only
    // to be refused.
    constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_doctype;
    if (!document->load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8)) {
        RaiseNoSoap(operation, response, "it is not well-formed XML");
    }
    // A DOCTYPE is a child of the document, not of the root element, so it is sought at the top
    // level.
    for (const pugi::xml_node node : document->children()) {
        if (node.type() == pugi::node_doctype) {
            RaiseNoSoap(operation, response, "it holds a document type declaration");
        }
    }
    const pugi::xml_node envelope = document->document_element();
    const std::string_view envelopeNamespace = RootNamespace(envelope);
    if (SoapLocalName(envelope) != "Envelope" ||
        (envelopeNamespace != kSoap11Namespace && envelopeNamespace != kSoap12Namespace)) {
        RaiseNoSoap(operation, response, "its root is no SOAP 1.1 or 1.2 envelope");
    }
    const pugi::xml_node bodyElement = Child(envelope, "Body");
    const pugi::xml_node first = FirstElement(bodyElement);
    // A fault is raised whatever the status, so a fault carried by a non-2xx answer still reaches
    // the caller as a fault rather than as a transport error.
    if (first && SoapLocalName(first) == "Fault") {
        RaiseFault(port_, first);
    }
    // With a non-2xx status, RaiseNoSoap always reports the HTTP status, so its empty reason is
    // never used.
    if (response.Status < 200 || response.Status >= 300) {
        RaiseNoSoap(operation, response, {});
    }
    // A missing body also leaves first null, so this check must come before the empty-answer check
    // to give the right reason.
    if (!bodyElement) {
        RaiseNoSoap(operation, response, "it has no body");
    }
    // For example, the operation "GetData" expects "GetDataResponse".
    const std::string expected = std::string(operation) + "Response";
    if (!first) {
        RaiseTransport(operation, response.Status, "The answer of " + std::string(operation) + " is empty");
    }
    if (SoapLocalName(first) != expected) {
        RaiseTransport(operation, response.Status,
                       "The answer of " + std::string(operation) + " is \"" + CutServiceText(SoapLocalName(first)) +
                           "\", not " + expected);
    }
    // The response takes ownership of the document, since first points into it and would dangle
    // without it.
    return SoapResponse(std::string(operation), std::move(document), first);
}

void SoapResponse::MissingReturn() const {
    throw SoapAnswerError("The answer of " + operation_ + " holds no result");
}

} // namespace qo
