/*
 * Implements the registration-service fake: Serve starts a loopback server whose requests go
 * through Handle, which times and logs Answer. Answer records the request and checks Basic
 * authentication, the headers and the SOAP shape against the Operations table. It then gives a
 * scripted reply if one is queued, or else the result of Stateful. Stateful keeps challenges,
 * authentication tokens and the contents issued per token or device code, all under mutex_, and
 * issues certificates from a test issuing CA after checking each PKCS#10 request. Answers are
 * literal XML whose array layout follows the options' ArrayForm, and SignChallengeCms and
 * MakeCertificateRequest build client-side inputs for tests.
 */
#include "support/fake_registration_service.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include <openssl/err.h>
#include <openssl/rand.h>

namespace qo::test {

namespace {

// Matched exactly against the xmlns declaration of the envelope's own prefix; answers name their
// envelope with it too.
constexpr std::string_view kSoapEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";

// A refusal of the service, answered as a SOAP fault.
struct ServiceFault {
    std::string Text;
};

// Only Scalar gets the exactly-once check in Answer; Array and Object parameters may be absent or
// repeated.
enum class ParameterKind { Scalar, Array, Object };

struct Parameter {
    std::string_view Name;
    ParameterKind Kind;
};

struct OperationRow {
    std::string_view Name;
    std::vector<Parameter> Parameters;
};

// Short aliases that keep the table below at one row per operation.
constexpr ParameterKind S = ParameterKind::Scalar;
constexpr ParameterKind A = ParameterKind::Array;
constexpr ParameterKind O = ParameterKind::Object;

// The port's operations and their parameters in signature order.
const std::vector<OperationRow>& Operations() {
    // Built once, on first use; the order within a row is the order in which Answer requires the
    // children.
    static const std::vector<OperationRow> rows{
        {"getOtp", {{"username", S}, {"activated", S}, {"allowDisabled", S}, {"all", S}}},
        {"enrollRequestRAO", {{"lraid", S}, {"idRequest", S}, {"csr", A}, {"deviceInfo", O}, {"credentials", O}}},
        {"renewSmartCardCerts", {{"lraid", S}, {"csr", A}, {"deviceCode", S}}},
        {"getDispositiviFirmaRemota", {{"username", S}}},
        {"requestSession", {}},
        {"getRequestHolder", {{"lraid", S}, {"cognome", S}, {"nome", S}, {"codiceFiscale", S}, {"And_Or", S}}},
        {"finalizeRenew", {{"lraid", S}, {"deviceCode", S}}},
        {"finalizeRenewSelf", {{"authenticationToken", S}}},
        {"finalizeEnrollRAO", {{"idRequest", S}, {"deviceInfo", O}, {"lraId", S}}},
        {"initSession", {{"signedChallenge", S}}},
        {"enrollCerts", {{"authenticationToken", S}, {"csr", A}}},
        {"getRenewApprovedDeviceListByOwner", {{"lraid", S}, {"titolare", O}, {"deviceCode", S}, {"expiryPeriod", S}}},
        {"sendOtpSms", {{"lraid", S}, {"idOtp", S}, {"operazione", S}}},
        {"getCertificateRenew", {{"authenticationToken", S}}},
    };
    return rows;
}

// A linear scan that returns nullptr for an unknown name, including the empty name of a request
// whose operation could not be read.
const OperationRow* FindOperation(std::string_view name) {
    for (const OperationRow& row : Operations()) {
        if (row.Name == name) {
            return &row;
        }
    }
    return nullptr;
}

// Also escapes double quotes, because the configured namespace goes into xmlns attribute values.
std::string Escape(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// Escapes the text but not the name, so callers pass only plain element names.
std::string Element(std::string_view name, std::string_view text) {
    return "<" + std::string(name) + ">" + Escape(text) + "</" + std::string(name) + ">";
}

// A case-insensitive substring test via std::search; an empty part counts as found in any
// non-empty text.
bool ContainsNoCase(std::string_view text, std::string_view part) {
    return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           }) != text.end();
}

// Equal length plus containment means equal ignoring case: "Text/XML; Charset=UTF-8" matches
// "text/xml; charset=utf-8".
bool SameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ContainsNoCase(a, b);
}

// Gives two upper-case digits per byte, high nibble first: byte 0x3F gives "3F", so 16 random
// bytes make a 32-character challenge.
std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : bytes) {
        text += kDigits[static_cast<unsigned char>(c) >> 4];
        text += kDigits[static_cast<unsigned char>(c) & 0x0f];
    }
    return text;
}

// i2d_X509 allocates the buffer, which owned frees on return; a failed encoding gives an empty
// string.
std::string CertificateDer(X509* certificate) {
    unsigned char* der = nullptr;
    const int length = i2d_X509(certificate, &der);
    const OpenSslMemoryPtr<unsigned char> owned(der);
    return length > 0 ? std::string(reinterpret_cast<char*>(der), static_cast<std::size_t>(length)) : std::string();
}

// Anything other than "DS" maps to AUTENTICAZIONE; IssueFor calls it only for "DS" and "CNS".
std::string_view CertificateTypeOf(std::string_view purpose) {
    return purpose == "DS" ? "SOTTOSCRIZIONE" : "AUTENTICAZIONE";
}

// The current contents of an approved device: what its purposes are, with a small object each.
std::string CurrentCertificatesXml(const std::vector<std::string>& purposes) {
    std::string xml;
    for (const std::string& purpose : purposes) {
        // Dates and names are fixed; only the CUC, key size and key usage depend on the purpose:
        // 2048 and nonRepudiation for DS, 1024 and digitalSignature for any other purpose.
        xml += "<cuc>CUC-" + purpose + "</cuc><emissione>2024-01-02T10:00:00+01:00</emissione>" +
               "<emissioneStr>02/01/2024</emissioneStr><issuerDN>CN=Test Issuing CA</issuerDN>" + "<keySize>" +
               (purpose == "DS" ? "2048" : "1024") + "</keySize><keyUsage>" +
               (purpose == "DS" ? "nonRepudiation" : "digitalSignature") +
               "</keyUsage><scadenza>2027-01-02T10:00:00.000Z</scadenza><scadenzaStr>02/01/2027</scadenzaStr>" +
               "<subjectDN>CN=Test Holder</subjectDN>";
    }
    return xml;
}

} // namespace

// One parsed request: Document owns the tree that Element points into, so Element is valid only
// while the Call lives.
struct FakeRegistrationService::Call {
    std::string Operation;
    std::unique_ptr<pugi::xml_document> Document;
    pugi::xml_node Element;

    // Empty when the child is missing, since pugixml gives empty text for a null node.
    std::string Text(const char* name) const { return Element.child(name).text().as_string(); }
    std::vector<pugi::xml_node> Children(const char* name) const {
        std::vector<pugi::xml_node> nodes;
        for (pugi::xml_node node : Element.children(name)) {
            nodes.push_back(node);
        }
        return nodes;
    }
    // Throws ServiceFault, which Answer turns into a fault with error 1 and not into a recorded
    // violation.
    std::string Bytes(const char* name) const {
        std::optional<std::string> bytes = DecodeBase64(Text(name));
        if (!bytes) {
            throw ServiceFault{std::string(name) + " is no Base64 text"};
        }
        return *bytes;
    }
};

// Delegates with a fresh issuing CA made from the test PKI.
FakeRegistrationService::FakeRegistrationService(const TestPki& pki, FakeRegistrationOptions options)
    : FakeRegistrationService(pki, std::move(options), MakeIssuingCa(pki)) {}

FakeRegistrationService::FakeRegistrationService(const TestPki& pki, FakeRegistrationOptions options,
                                                 TestIdentity issuingCa)
    : pki_(pki), issuingCa_(std::move(issuingCa)), options_(std::move(options)) {}

// Stops the server before the other members go, since its handler calls back into this object.
FakeRegistrationService::~FakeRegistrationService() {
    server_.reset();
}

// notAfterOffset is ten years in seconds: 10 × 365 × 24 × 3600 = 315,360,000.
TestIdentity FakeRegistrationService::MakeIssuingCa(const TestPki& pki) {
    TestCertificateOptions ca;
    ca.commonName = "Qoca Test Issuing CA";
    ca.isCa = true;
    ca.keyUsage = "critical,keyCertSign,cRLSign";
    ca.notAfterOffset = 10L * 365 * 24 * 3600;
    return pki.Issue(ca);
}

// Until this runs there is no server, so Url is empty and Port is 0; calling it again replaces the
// server.
void FakeRegistrationService::Serve(const TestIdentity& serverIdentity, int port) {
    server_ = std::make_unique<LoopbackServer>(serverIdentity, port);
    server_->AnswerWith([this](const RecordedRequest& request) { return Handle(request); });
}

std::string FakeRegistrationService::Url() const {
    return server_ ? server_->Url("/ws/registration") : std::string();
}

int FakeRegistrationService::Port() const {
    return server_ ? server_->Port() : 0;
}

// Per-operation FIFO; Answer takes an entry only for a request that passed every shape check.
void FakeRegistrationService::Script(const std::string& operation, FakeRegistrationAnswer answer) {
    std::lock_guard lock(mutex_);
    scripts_[operation].push_back(std::move(answer));
}

// Without an error code the fault has no detail; with one, a WSException detail carries the error
// and the message, so error 1 gives <error>1</error><message>…</message>.
FakeRegistrationAnswer FakeRegistrationService::FaultAnswer(const std::string& text, std::optional<int> error,
                                                            const std::string& message) const {
    if (!error) {
        return FaultEnvelope(text, {});
    }
    return FaultAnswerWithMembers(text, "<error>" + std::to_string(*error) + "</error>" + Element("message", message));
}

FakeRegistrationAnswer FakeRegistrationService::FaultAnswerWithMembers(const std::string& text,
                                                                       const std::string& membersXml) const {
    return FaultEnvelope(text, "<detail><ns2:WSException xmlns:ns2=\"" + Escape(Options().Namespace) + "\">" +
                                   membersXml + "</ns2:WSException></detail>");
}

FakeRegistrationAnswer FakeRegistrationService::FaultEnvelope(const std::string& text,
                                                              const std::string& detail) const {
    FakeRegistrationAnswer answer;
    answer.Status = 500;
    // Always status 500 with a soap Server fault; detail goes in as given, unescaped.
    answer.Body = "<?xml version='1.0' encoding='UTF-8'?><S:Envelope xmlns:S=\"" + std::string(kSoapEnvelopeNamespace) +
                  "\"><S:Body><S:Fault xmlns:ns4=\"http://www.w3.org/2003/05/soap-envelope\">"
                  "<faultcode>S:Server</faultcode>" +
                  Element("faultstring", text) + detail + "</S:Fault></S:Body></S:Envelope>";
    return answer;
}

FakeRegistrationAnswer FakeRegistrationService::ResultAnswer(const std::string& operation,
                                                             const std::string& results) const {
    FakeRegistrationAnswer answer;
    answer.Body = Envelope(operation, results);
    return answer;
}

// The response element uses the ns2 prefix bound to the configured namespace, so getOtp gives
// <ns2:getOtpResponse xmlns:ns2="…">results</ns2:getOtpResponse>.
std::string FakeRegistrationService::Envelope(const std::string& operation, const std::string& results) const {
    const std::string element = "ns2:" + operation + "Response";
    return "<?xml version='1.0' encoding='UTF-8'?><S:Envelope xmlns:S=\"" + std::string(kSoapEnvelopeNamespace) +
           "\"><S:Body><" + element + " xmlns:ns2=\"" + Escape(Options().Namespace) + "\">" + results + "</" + element +
           "></S:Body></S:Envelope>";
}

void FakeRegistrationService::SetOptions(const FakeRegistrationOptions& options) {
    std::lock_guard lock(mutex_);
    options_ = options;
}

// Returns a copy taken under the lock, so a caller keeps working on one snapshot even if a test
// calls SetOptions meanwhile.
FakeRegistrationOptions FakeRegistrationService::Options() const {
    std::lock_guard lock(mutex_);
    return options_;
}

void FakeRegistrationService::SetOperationLog(std::function<void(const std::string&)> log) {
    std::lock_guard lock(mutex_);
    log_ = std::move(log);
}

std::vector<RecordedRequest> FakeRegistrationService::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> FakeRegistrationService::Operations() const {
    std::lock_guard lock(mutex_);
    return operations_;
}

std::vector<std::string> FakeRegistrationService::Violations() const {
    std::lock_guard lock(mutex_);
    return violations_;
}

int FakeRegistrationService::FinalizedCount() const {
    std::lock_guard lock(mutex_);
    return finalized_;
}

// The buffer holds 4 characters per started group of 3 bytes, plus the NUL that EVP_EncodeBlock
// writes: 5 bytes give 4 × 2 + 1 = 9, and resizing to the returned 8 drops the NUL.
std::string FakeRegistrationService::EncodeBase64(const std::string& bytes) {
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// Decodes strictly: the length must be a multiple of 4, only the standard alphabet is allowed,
// with no whitespace, and '=' may appear only as trailing padding.
std::optional<std::string> FakeRegistrationService::DecodeBase64(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::size_t padding = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool alphabet = std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/';
        // An '=' counts as padding only in the last two places; an earlier '=' or any character
        // after a padding '=' fails the text.
        if (c == '=' && i + 2 >= text.size()) {
            ++padding;
        } else if (!alphabet || padding > 0) {
            return std::nullopt;
        }
    }
    // EVP_DecodeBlock writes 3 bytes per group, including the zero bytes that padding stands for,
    // so the padding count is cut off afterwards: "QQ==" decodes to 3 bytes and keeps 1.
    std::string bytes(text.size() / 4 * 3, '\0');
    if (EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size())) < 0) {
        return std::nullopt;
    }
    bytes.resize(bytes.size() - padding);
    return bytes;
}

ScriptedAnswer FakeRegistrationService::Handle(const RecordedRequest& request) {
    std::string operation;
    // Answer runs without the lock held; only the log callback is copied under it, so the callback
    // itself also runs unlocked.
    const auto start = std::chrono::steady_clock::now();
    ScriptedAnswer answer = Answer(request, operation);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::function<void(const std::string&)> log;
    {
        std::lock_guard lock(mutex_);
        log = log_;
    }
    if (log) {
        char milliseconds[32];
        // A line reads like "POST /ws/registration getOtp -> 500 in 0.412 ms", with " (dropped)"
        // before the time when the answer is dropped.
        std::snprintf(milliseconds, sizeof milliseconds, " in %.3f ms", took.count());
        log(request.Method + " " + request.Path + " " + (operation.empty() ? "(no operation)" : operation) + " -> " +
            std::to_string(answer.Status) + (answer.Drop ? " (dropped)" : "") + milliseconds);
    }
    return answer;
}

ScriptedAnswer FakeRegistrationService::Answer(const RecordedRequest& request, std::string& operation) {
    // One snapshot of the options serves the whole request.
    const FakeRegistrationOptions options = Options();
    std::vector<std::string> problems;
    {
        std::lock_guard lock(mutex_);
        // Every request is recorded first, including those refused with 401 below.
        requests_.push_back(request);
    }
    // Converts a canned answer, taking Content-Type from its ContentType field.
    auto answerOf = [](const FakeRegistrationAnswer& canned) {
        ScriptedAnswer answer;
        answer.Status = canned.Status;
        answer.Headers = {{"Content-Type", canned.ContentType}};
        answer.Body = canned.Body;
        answer.Delay = canned.Delay;
        answer.Drop = canned.Drop;
        return answer;
    };
    auto refuse = [&](const std::vector<std::string>& found) {
        std::lock_guard lock(mutex_);
        violations_.insert(violations_.end(), found.begin(), found.end());
    };

    // Basic authentication is enforced only when a user is configured; a mismatch gets 401 and is
    // recorded neither as a violation nor as an operation.
    if (!options.User.empty()) {
        const std::string expected = "Basic " + EncodeBase64(options.User + ":" + options.Password);
        if (request.Header("Authorization").value_or("") != expected) {
            ScriptedAnswer unauthorized;
            unauthorized.Status = 401;
            unauthorized.Headers = {{"WWW-Authenticate", "Basic realm=\"registration\""},
                                    {"Content-Type", "text/html"}};
            unauthorized.Body = "<html><body>401 Unauthorized</body></html>";
            return unauthorized;
        }
    }
    // The shape checks from here on collect every problem instead of stopping at the first; the
    // fault text names only the first one.
    if (request.Method != "POST") {
        problems.push_back("method " + request.Method);
    }
    if (!SameNoCase(request.Header("Content-Type").value_or(""), "text/xml; charset=utf-8")) {
        problems.push_back("content type \"" + request.Header("Content-Type").value_or("") + "\"");
    }
    // SOAPAction must be present and consist of exactly two double quotes; a missing header is
    // reported as "(none)".
    if (request.Header("SOAPAction").value_or("(none)") != "\"\"") {
        problems.push_back("SOAPAction " + request.Header("SOAPAction").value_or("(none)"));
    }
    // A raw, case-insensitive search of the body text, not of the parsed tree.
    if (ContainsNoCase(request.Body, "xmlns=\"\"")) {
        problems.push_back("an empty default namespace declaration is left");
    }

    Call call;
    call.Document = std::make_unique<pugi::xml_document>();
    const pugi::xml_parse_result parsed = call.Document->load_buffer(request.Body.data(), request.Body.size());
    pugi::xml_node envelope = call.Document->document_element();
    const std::string_view rootName = envelope.name();
    const std::size_t colon = rootName.find(':');
    const std::string prefix = colon == std::string_view::npos ? std::string() : std::string(rootName.substr(0, colon));
    // The envelope needs a prefix declared on the envelope element itself with the SOAP 1.1
    // namespace; a failed parse leaves an empty root name and so fails here too.
    if (!parsed || prefix.empty() || rootName.substr(colon + 1) != "Envelope" ||
        envelope.attribute(("xmlns:" + prefix).c_str()).as_string() != kSoapEnvelopeNamespace) {
        problems.push_back("no SOAP 1.1 envelope");
    } else {
        const pugi::xml_node body = envelope.child((prefix + ":Body").c_str());
        // The first element child of Body; with no such child, Element is null and the operation
        // name is empty.
        call.Element = body.find_child([](pugi::xml_node node) { return node.type() == pugi::node_element; });
        const std::string_view name = call.Element.name();
        // The operation must use the prefix m, declared on the operation element itself with the
        // configured namespace.
        if (name.substr(0, 2) != "m:" || call.Element.attribute("xmlns:m").as_string() != options.Namespace) {
            problems.push_back("operation element \"" + std::string(name) + "\" is not m: in the target namespace");
        }
        // Drops the first two characters whatever they are; std::min keeps substr in range for
        // names shorter than 2.
        call.Operation = std::string(name.substr(std::min<std::size_t>(2, name.size())));
        // Walks from the operation up to the document node and flags each default namespace
        // declaration on the way.
        for (pugi::xml_node scope = call.Element; scope; scope = scope.parent()) {
            if (scope.attribute("xmlns")) {
                problems.push_back("a default namespace is declared on " + std::string(scope.name()));
            }
        }
    }
    const OperationRow* row = FindOperation(call.Operation);
    operation = call.Operation;
    if (!row) {
        problems.push_back("unknown operation \"" + call.Operation + "\"");
    } else {
        // Children: unqualified, the operation's parameters in signature order, every scalar once.
        std::size_t next = 0;
        std::vector<int> seen(row->Parameters.size(), 0);
        for (pugi::xml_node child : call.Element.children()) {
            if (child.type() != pugi::node_element) {
                continue;
            }
            const std::string_view childName = child.name();
            // The search starts at the last matched index, so a parameter may repeat or skip
            // absent ones but never go back: for renewSmartCardCerts, lraid, csr, csr, deviceCode
            // passes, while deviceCode followed by lraid makes lraid unexpected.
            std::size_t index = next;
            while (index < row->Parameters.size() && row->Parameters[index].Name != childName) {
                ++index;
            }
            // A prefixed child is rejected even when its local name is a parameter.
            if (childName.find(':') != std::string_view::npos || index == row->Parameters.size()) {
                problems.push_back("unexpected parameter element \"" + std::string(childName) + "\"");
                continue;
            }
            next = index;
            ++seen[index];
            // Every descendant of an accepted parameter must be unprefixed too.
            for (const pugi::xpath_node& inner : child.select_nodes(".//*")) {
                if (std::string_view(inner.node().name()).find(':') != std::string_view::npos) {
                    problems.push_back("qualified element \"" + std::string(inner.node().name()) + "\"");
                }
            }
        }
        for (std::size_t i = 0; i < row->Parameters.size(); ++i) {
            // A scalar seen 0 times and one seen 2 times are both reported, with the count.
            if (row->Parameters[i].Kind == ParameterKind::Scalar && seen[i] != 1) {
                problems.push_back("parameter \"" + std::string(row->Parameters[i].Name) + "\" written " +
                                   std::to_string(seen[i]) + " times");
            }
        }
    }
    {
        std::lock_guard lock(mutex_);
        // Recorded even for malformed requests; an unreadable operation appears as an empty
        // string.
        operations_.push_back(call.Operation);
    }
    if (!problems.empty()) {
        refuse(problems);
        // A fault without detail, such as "malformed request: method GET".
        FakeRegistrationAnswer fault = FaultAnswer("malformed request: " + problems.front());
        return answerOf(fault);
    }

    std::optional<FakeRegistrationAnswer> canned;
    {
        std::lock_guard lock(mutex_);
        auto queue = scripts_.find(call.Operation);
        // A script is consumed only here, so a malformed request leaves the queue untouched.
        if (queue != scripts_.end() && !queue->second.empty()) {
            canned = std::move(queue->second.front());
            queue->second.pop_front();
        }
    }
    // A plain canned answer replaces the fake's own logic, so no state changes; BeforeAnswer runs
    // just before it is returned.
    if (canned && !canned->Stateful) {
        if (canned->BeforeAnswer) {
            canned->BeforeAnswer();
        }
        return answerOf(*canned);
    }
    FakeRegistrationAnswer answer;
    try {
        // A ServiceFault from the stateful logic becomes a fault with error 1 and the same text as
        // its message.
        answer.Body = Envelope(call.Operation, Stateful(call));
    } catch (const ServiceFault& fault) {
        answer = FaultAnswer(fault.Text, 1, fault.Text);
    }
    // A Stateful canned answer adds only its Delay, Drop and BeforeAnswer; the state has already
    // changed, so a dropped answer still leaves, say, a token issued.
    if (canned) {
        answer.Delay = canned->Delay;
        answer.Drop = canned->Drop;
        if (canned->BeforeAnswer) {
            canned->BeforeAnswer();
        }
    }
    return answerOf(answer);
}

std::string FakeRegistrationService::Stateful(const Call& call) {
    const FakeRegistrationOptions options = Options();
    const std::string& op = call.Operation;
    // Throws for a token that initSession never issued or that was already finalised; the lock is
    // held only for the lookup.
    auto knownToken = [&](const std::string& token) {
        std::lock_guard lock(mutex_);
        if (tokens_.count(token) == 0) {
            throw ServiceFault{"unknown authentication token"};
        }
    };

    if (op == "requestSession") {
        // Each challenge is 16 random bytes written as 32 hex digits, and it stays valid until an
        // initSession verifies a signature over it.
        const std::string challenge = Hex(RandomBytes(16));
        std::lock_guard lock(mutex_);
        challenges_.insert(challenge);
        return Element("return", challenge);
    }
    if (op == "initSession") {
        // Consumes the challenge, so each signed challenge opens a session only once.
        CheckChallengeSignature(call.Bytes("signedChallenge"));
        // The token is 32 random raw bytes, kept raw as the map key and sent in Base64; operator[]
        // registers it with no contents yet.
        const std::string token = RandomBytes(32);
        std::lock_guard lock(mutex_);
        tokens_[token];
        return Element("return", EncodeBase64(token));
    }
    if (op == "enrollCerts") {
        const std::string token = call.Bytes("authenticationToken");
        knownToken(token);
        // Without csr elements the call fetches what an earlier call issued for this token; with
        // them it issues anew and replaces those contents.
        if (call.Children("csr").empty()) {
            std::vector<Content> pending;
            {
                std::lock_guard lock(mutex_);
                pending = tokens_[token];
            }
            if (pending.empty()) {
                throw ServiceFault{"no certificates are waiting for this device"};
            }
            return ContentsXml(pending, "return");
        }
        const std::vector<Content> contents = IssueFor(call, options.Purposes);
        {
            std::lock_guard lock(mutex_);
            tokens_[token] = contents;
        }
        return ContentsXml(contents, "return");
    }
    if (op == "getCertificateRenew") {
        knownToken(call.Bytes("authenticationToken"));
        std::string xml;
        // Lists the configured purposes in their configured order.
        for (const std::string& purpose : options.Purposes) {
            xml += Element("return", purpose);
        }
        return xml;
    }
    if (op == "finalizeRenewSelf") {
        const std::string token = call.Bytes("authenticationToken");
        knownToken(token);
        std::lock_guard lock(mutex_);
        // A token can finalise only after enrollCerts issued contents for it, and only once:
        // erasing it makes any later use fail in knownToken.
        if (tokens_[token].empty()) {
            throw ServiceFault{"no renewal to finalise for this token"};
        }
        tokens_.erase(token);
        ++finalized_;
        return {};
    }
    if (op == "getRenewApprovedDeviceListByOwner") {
        const std::string code = call.Text("deviceCode");
        std::vector<Content> renewed;
        // Contents for renew devices are issued from keys made here, not from requests, and kept
        // under the device code so that finalizeRenew can close them.
        if (options.LarRenewContents && options.LarDevices > 0) {
            for (const std::string& purpose : options.Purposes) {
                EvpPkeyPtr key = GenerateTestKey(purpose == "DS" ? TestKeyType::Rsa2048 : TestKeyType::Rsa1024);
                renewed.push_back(IssueContent(purpose, key.get()));
            }
            std::lock_guard lock(mutex_);
            larIssued_[code] = renewed;
        }
        std::vector<std::string> devices;
        // Every listed device carries the same requested code.
        for (int i = 0; i < options.LarDevices; ++i) {
            std::string entry = "<device>" + DeviceXml(code, nullptr) + "</device>";
            if (options.LarRenewContents) {
                entry += "<renewDevice>" + DeviceXml(code, &renewed) + "</renewDevice>";
            }
            devices.push_back(entry);
        }
        return "<return>" + DefaultArray("requestedDevice", devices) +
               "<titolare><cognome>ROSSI</cognome><idTitolare>1</idTitolare><nome>MARIO</nome></titolare></return>";
    }
    if (op == "renewSmartCardCerts") {
        // With LarDevices below 1 the call is refused; otherwise the new contents replace any kept
        // for that device code.
        if (options.LarDevices < 1) {
            throw ServiceFault{"the device is not approved for renewal"};
        }
        const std::vector<Content> contents = IssueFor(call, options.Purposes);
        {
            std::lock_guard lock(mutex_);
            larIssued_[call.Text("deviceCode")] = contents;
        }
        return ContentsXml(contents, "return");
    }
    if (op == "finalizeRenew") {
        std::lock_guard lock(mutex_);
        // Succeeds once per device code that has kept contents, then forgets them.
        if (larIssued_.erase(call.Text("deviceCode")) == 0) {
            throw ServiceFault{"no renewal to finalise for this device"};
        }
        ++finalized_;
        return {};
    }
    // The remaining operations answer fixed XML and change no state.
    if (op == "getOtp") {
        return "<return><categoria>OTP</categoria><descrizione>SMS</descrizione><fornitore>P</fornitore>"
               "<idOtp>5</idOtp><idTipo>1</idTipo><prodotto>OTP SMS</prodotto><seriale>12</seriale></return>"
               "<return><idOtp>7</idOtp><idTipo>2</idTipo></return>";
    }
    if (op == "getDispositiviFirmaRemota") {
        return "<return><dataFineCert>2018-02-01T00:00:00+01:00</dataFineCert>"
               "<dataInizioCert>2015-02-01T00:00:00+01:00</dataInizioCert><nDispRemota>DEV1</nDispRemota></return>";
    }
    if (op == "getRequestHolder") {
        return "<return>" +
               DefaultArray("requestData", {"<richiesta><idRichiesta>R1</idRichiesta><idTitolare>1</idTitolare>"
                                            "<numBusta>0</numBusta><docDiverso>0</docDiverso><domicilio>0</domicilio>"
                                            "</richiesta>"}) +
               "<titolare><cognome>ROSSI</cognome><idTitolare>1</idTitolare></titolare></return>";
    }
    // sendOtpSms, enrollRequestRAO, finalizeEnrollRAO: accepted, nothing to answer.
    return {};
}

std::string FakeRegistrationService::DefaultArray(const std::string& name,
                                                  const std::vector<std::string>& items) const {
    std::string xml;
    // WrappedItems puts the items inside one <name> as <item> elements and writes nothing for
    // none; otherwise each item is its own <name>: items 1 and 2 give
    // <name><item>1</item><item>2</item></name> or <name>1</name><name>2</name>.
    if (Options().ArrayForm == DefaultArrayForm::WrappedItems) {
        if (items.empty()) {
            return xml;
        }
        for (const std::string& item : items) {
            xml += "<item>" + item + "</item>";
        }
        return "<" + name + ">" + xml + "</" + name + ">";
    }
    for (const std::string& item : items) {
        xml += "<" + name + ">" + item + "</" + name + ">";
    }
    return xml;
}

std::string FakeRegistrationService::ContentsXml(const std::vector<Content>& contents,
                                                 const std::string& element) const {
    std::string xml;
    for (const Content& content : contents) {
        std::vector<std::string> objects;
        for (const auto& [type, bytes] : content.Objects) {
            // The content type follows the object type; any type not listed, such as NetLink, is
            // text/plain.
            const std::string contentType = type == "X509Cert"       ? "application/pkix-cert"
                                            : type == "Image"        ? "image/png"
                                            : type == "PersonalData" ? "application/octet-stream"
                                                                     : "text/plain";
            objects.push_back(Element("content", EncodeBase64(bytes)) + Element("contentType", contentType) +
                              Element("objectType", type));
        }
        // Each content's objects go through DefaultArray, so their layout follows ArrayForm, and
        // the purpose comes after them.
        xml += "<" + element + ">" + DefaultArray("objects", objects) + Element("purpose", content.Purpose) + "</" +
               element + ">";
    }
    return xml;
}

std::string FakeRegistrationService::DeviceXml(const std::string& code, const std::vector<Content>* contents) const {
    const FakeRegistrationOptions options = Options();
    std::vector<std::string> certificates;
    // One certificati entry per configured purpose, each built from a one-purpose list.
    for (const std::string& purpose : options.Purposes) {
        certificates.push_back(CurrentCertificatesXml({purpose}));
    }
    std::vector<Content> current;
    // Without issued contents, the device shows placeholder personal data per purpose.
    if (!contents) {
        for (const std::string& purpose : options.Purposes) {
            current.push_back({purpose, {{"PersonalData", "current " + purpose}}});
        }
        contents = &current;
    }
    // smartCardContents is an inline array: repeated elements in either scenario.
    return DefaultArray("certificati", certificates) + "<descrizione>Smart card</descrizione>" +
           Element("numDispositivo", code) +
           "<rao><cognome>BIANCHI</cognome><id>RAO1</id><password>rao-secret</password>" +
           DefaultArray("tipoBusteGestibili", {"1", "2"}) + "</rao>" + ContentsXml(*contents, "smartCardContents");
}

std::vector<FakeRegistrationService::Content>
FakeRegistrationService::IssueFor(const Call& call, const std::vector<std::string>& purposes) {
    std::vector<std::string> expected;
    // The expected types follow the fixed order DS then CNS, not the order of purposes: purposes
    // CNS, DS still expect SOTTOSCRIZIONE and then AUTENTICAZIONE.
    for (const std::string_view purpose : {"DS", "CNS"}) {
        if (std::find(purposes.begin(), purposes.end(), purpose) != purposes.end()) {
            expected.emplace_back(CertificateTypeOf(purpose));
        }
    }
    const std::vector<pugi::xml_node> requests = call.Children("csr");
    std::vector<std::string> types;
    for (pugi::xml_node request : requests) {
        types.emplace_back(request.child("certificateType").text().as_string());
    }
    // The requests' types must equal that list exactly, in order and in count.
    if (types != expected) {
        throw ServiceFault{"the requests do not cover the purposes to renew in order"};
    }
    std::vector<Content> contents;
    for (pugi::xml_node request : requests) {
        const std::string type = request.child("certificateType").text().as_string();
        const std::string text = request.child("pkcs10").text().as_string();
        // Whitespace is rejected here first so that it gets its own message; DecodeBase64 would
        // reject it as well.
        if (text.find_first_of("\r\n \t") != std::string::npos) {
            throw ServiceFault{type + ": the request is not Base64 on one line"};
        }
        const std::optional<std::string> der = DecodeBase64(text);
        if (!der || der->empty()) {
            throw ServiceFault{type + ": the request is not Base64"};
        }
        const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der->data());
        X509ReqPtr csr(d2i_X509_REQ(nullptr, &cursor, static_cast<long>(der->size())));
        // The whole DER must be consumed, so trailing bytes after the request fail just like a
        // parse error.
        if (!csr || cursor != reinterpret_cast<const unsigned char*>(der->data()) + der->size()) {
            throw ServiceFault{type + ": the request is no PKCS#10 request"};
        }
        // The key belongs to csr, which lives until the end of this iteration, long enough for
        // IssueContent below.
        EVP_PKEY* key = X509_REQ_get0_pubkey(csr.get());
        if (!key || X509_REQ_verify(csr.get(), key) != 1) {
            throw ServiceFault{type + ": the request's self-signature does not verify"};
        }
        if (X509_REQ_get_signature_nid(csr.get()) != NID_sha256WithRSAEncryption) {
            throw ServiceFault{type + ": the request is not signed with sha256WithRSAEncryption"};
        }
        if (X509_NAME_entry_count(X509_REQ_get_subject_name(csr.get())) != 0) {
            throw ServiceFault{type + ": the request has a subject"};
        }
        if (X509_REQ_get_attr_count(csr.get()) != 0) {
            throw ServiceFault{type + ": the request has attributes"};
        }
        // The size must match exactly: 2048 bits for SOTTOSCRIZIONE, 1024 for AUTENTICAZIONE.
        const int bits = type == "SOTTOSCRIZIONE" ? 2048 : 1024;
        if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA || EVP_PKEY_get_bits(key) != bits) {
            throw ServiceFault{type + ": the key is not RSA of " + std::to_string(bits) + " bits"};
        }
        contents.push_back(IssueContent(type == "SOTTOSCRIZIONE" ? "DS" : "CNS", key));
    }
    return contents;
}

FakeRegistrationService::Content FakeRegistrationService::IssueContent(const std::string& purpose,
                                                                       EVP_PKEY* key) const {
    TestCertificateOptions certificate;
    certificate.commonName = "Test Holder " + purpose;
    certificate.keyUsage = purpose == "DS" ? "critical,nonRepudiation" : "critical,digitalSignature,keyEncipherment";
    certificate.subjectKey = key;
    // Issued by the fake's own issuing CA for the holder's key passed in.
    const TestIdentity issued = TestPki::IssueBy(issuingCa_, certificate);
    const FakeRegistrationOptions options = Options();
    Content content{purpose, {}};
    // Object order: the issuer certificate if IssuerCertificateFirst, then the holder certificate
    // unless it is CNS with CnsLogoOnly, then personal data for DS or, otherwise, the image plus
    // NetLink without CnsLogoOnly; CNS with both options gives only the issuer certificate and the
    // image.
    if (options.IssuerCertificateFirst) {
        content.Objects.emplace_back("X509Cert", CertificateDer(issuingCa_.certificate.get()));
    }
    if (purpose == "DS" || !options.CnsLogoOnly) {
        content.Objects.emplace_back("X509Cert", CertificateDer(issued.certificate.get()));
    }
    if (purpose == "DS") {
        content.Objects.emplace_back("PersonalData", "personal data of Test Holder");
    } else {
        // The explicit length 8 keeps exactly the 8-byte PNG signature before the appended text.
        content.Objects.emplace_back("Image", std::string("\x89PNG\r\n\x1a\n", 8) + "logo");
        if (!options.CnsLogoOnly) {
            content.Objects.emplace_back("NetLink", "net link");
        }
    }
    return content;
}

void FakeRegistrationService::CheckChallengeSignature(const std::string& signedChallenge) {
    // signedChallenge holds the DER of a CMS message that carries the challenge as its own
    // content.
    BioPtr input = MemoryBio(signedChallenge.data(), signedChallenge.size());
    CmsContentInfoPtr cms(d2i_CMS_bio(input.get(), nullptr));
    if (!cms) {
        throw ServiceFault{"the signed challenge is no CMS message"};
    }
    // CMS_verify builds the signer's chain from the message's own certificates and the store only, so the
    // issuing CA goes into the store: a holder whose certificate it made signs without sending it.
    X509StorePtr store(X509_STORE_new());
    X509_STORE_add_cert(store.get(), pki_.Ca().certificate.get());
    X509_STORE_add_cert(store.get(), issuingCa_.certificate.get());
    // Any purpose is accepted, so the certificates' key usages do not limit which test
    // certificates may sign.
    X509_STORE_set_purpose(store.get(), X509_PURPOSE_ANY);
    BioPtr content(BIO_new(BIO_s_mem()));
    // CMS_BINARY keeps the content bytes untranslated, so the challenge compares byte for byte;
    // ERR_clear_error empties the OpenSSL error queue left by the failure.
    if (CMS_verify(cms.get(), nullptr, store.get(), nullptr, content.get(), CMS_BINARY) != 1) {
        ERR_clear_error();
        throw ServiceFault{"the challenge signature does not verify"};
    }
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
    // Every signer must use SHA-256 and carry the signing-certificate-v2 signed attribute.
    for (int i = 0; i < sk_CMS_SignerInfo_num(signers); ++i) {
        CMS_SignerInfo* signer = sk_CMS_SignerInfo_value(signers, i);
        X509_ALGOR* digest = nullptr;
        CMS_SignerInfo_get0_algs(signer, nullptr, nullptr, &digest, nullptr);
        if (!digest || OBJ_obj2nid(digest->algorithm) != NID_sha256) {
            throw ServiceFault{"the challenge is not signed with SHA-256"};
        }
        if (CMS_signed_get_attr_by_NID(signer, NID_id_smime_aa_signingCertificateV2, -1) < 0) {
            throw ServiceFault{"the challenge signature has no signing-certificate-v2 attribute"};
        }
    }
    const std::string challenge = MemoryBioBytes(content.get());
    std::lock_guard lock(mutex_);
    // Only a message that passed every check consumes its challenge, so a failed attempt leaves it
    // usable and replaying a good one fails.
    if (challenges_.erase(challenge) == 0) {
        throw ServiceFault{"the signed content is no challenge of this service"};
    }
}

// Test helper: CMS_PARTIAL lets the signer be added before CMS_final, and the content stays
// embedded so CheckChallengeSignature can read it from the message; with cades, CMS_CADES asks
// OpenSSL for the signing-certificate attribute that check requires.
std::string SignChallengeCms(const TestIdentity& signer, const std::string& text, const EVP_MD* digest, bool cades) {
    BioPtr content = MemoryBio(text.data(), text.size());
    CmsContentInfoPtr cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, CMS_BINARY | CMS_PARTIAL));
    if (!cms ||
        !CMS_add1_signer(cms.get(), signer.certificate.get(), signer.key.get(), digest, cades ? CMS_CADES : 0) ||
        CMS_final(cms.get(), content.get(), nullptr, CMS_BINARY) != 1) {
        throw std::runtime_error("cannot sign the challenge");
    }
    unsigned char* der = nullptr;
    const int length = i2d_CMS_ContentInfo(cms.get(), &der);
    const OpenSslMemoryPtr<unsigned char> owned(der);
    return std::string(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
}

// Builds a DER request whose subject, attribute, digest and key type the test chooses, so each
// IssueFor check can be met or broken; an empty subject adds no name entry.
std::string MakeCertificateRequest(TestKeyType keyType, const std::string& subject, bool attribute,
                                   const EVP_MD* digest) {
    const EvpPkeyPtr key = GenerateTestKey(keyType);
    X509ReqPtr request(X509_REQ_new());
    X509_REQ_set_pubkey(request.get(), key.get());
    if (!subject.empty()) {
        X509_NAME_add_entry_by_txt(X509_REQ_get_subject_name(request.get()), "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(subject.c_str()), -1, -1, 0);
    }
    if (attribute) {
        X509_REQ_add1_attr_by_txt(request.get(), "challengePassword", MBSTRING_UTF8,
                                  reinterpret_cast<const unsigned char*>("x"), 1);
    }
    if (X509_REQ_sign(request.get(), key.get(), digest) <= 0) {
        throw std::runtime_error("cannot sign the certificate request");
    }
    unsigned char* der = nullptr;
    const int length = i2d_X509_REQ(request.get(), &der);
    const OpenSslMemoryPtr<unsigned char> owned(der);
    return std::string(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
}

} // namespace qo::test
