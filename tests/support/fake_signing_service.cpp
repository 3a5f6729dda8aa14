/*
 * Serves the signing web service for tests over a loopback server. Each request body is parsed
 * with pugixml, checked for the expected SOAP form, recorded as a FakeSigningCall and answered
 * with a SOAP envelope. getCertificate returns the signer's DER certificate and
 * signPKCS1WithSHA256 an RSA signature, both Base64-encoded in a return element. Tests script the
 * next answers through FailNext, AnswerEmptySignatureNext and AnswerSignaturesWith. That scripted
 * state and the call log are guarded by one mutex, since both the test and the server's callback
 * touch them.
 */
#include "support/fake_signing_service.h"

#include "support/fake_registration_service.h"

#include <pugixml.hpp>

#include <algorithm>
#include <utility>

#include <openssl/evp.h>
#include <openssl/rsa.h>

namespace qo::test {

namespace {

constexpr char kEnvelopeNamespace[] = "http://schemas.xmlsoap.org/soap/envelope/";
// These are the only member names accepted inside credentials. Any other name is recorded as a
// problem but is still stored.
constexpr const char* kCredentialMembers[] = {"idOtp", "otp", "password", "securityCode", "username"};

std::string EnvelopeAround(const std::string& body) {
    return std::string("<?xml version='1.0' encoding='UTF-8'?><S:Envelope xmlns:S=\"") + kEnvelopeNamespace +
           "\"><S:Body>" + body + "</S:Body></S:Envelope>";
}

// Every answer, success or fault, goes out in the same SOAP envelope with a text/xml content type.
ScriptedAnswer XmlAnswer(int status, const std::string& body) {
    return ScriptedAnswer(status, EnvelopeAround(body), {{"Content-Type", "text/xml; charset=utf-8"}});
}

// Builds a server fault with HTTP 500, whose detail wraps the given members in a wsFaultBean of
// the service's namespace.
ScriptedAnswer Fault(const std::string& text, const std::string& detailMembers) {
    return XmlAnswer(500, "<S:Fault><faultcode>S:Server</faultcode><faultstring>" + text +
                              "</faultstring><detail><ns2:wsFaultBean xmlns:ns2=\"" QOCA_RA_NAMESPACE "\">" +
                              detailMembers + "</ns2:wsFaultBean></detail></S:Fault>");
}

// The default detail is error 3 with the fault text repeated as the message.
ScriptedAnswer Fault(const std::string& text) {
    return Fault(text, "<error>3</error><message>" + text + "</message>");
}

// Strips any namespace prefix: "m:signPKCS1WithSHA256" gives "signPKCS1WithSHA256", and a name
// without a colon comes back whole.
std::string LocalName(std::string_view name) {
    const std::size_t colon = name.find(':');
    return std::string(colon == std::string_view::npos ? name : name.substr(colon + 1));
}

} // namespace

// Asks OpenSSL twice: first with a null buffer to learn the size, then to sign into a buffer of
// that size, which is shrunk to the length actually written. The digest is signed as given, not
// hashed again, and any failure yields an empty string.
std::string SignSha256Digest(EVP_PKEY* key, const std::string& digest) {
    const EvpPkeyCtxPtr context(EVP_PKEY_CTX_new(key, nullptr));
    std::size_t size = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(digest.data());
    if (!context || EVP_PKEY_sign_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_CTX_set_signature_md(context.get(), EVP_sha256()) != 1 ||
        EVP_PKEY_sign(context.get(), nullptr, &size, data, digest.size()) != 1) {
        return {};
    }
    std::string signature(size, '\0');
    if (EVP_PKEY_sign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size, data, digest.size()) !=
        1) {
        return {};
    }
    signature.resize(size);
    return signature;
}

FakeSigningService::FakeSigningService(const TestIdentity& serverIdentity, TestIdentity signer)
    : signer_(std::move(signer)) {
    // The handler captures this, so the server must stop before the members it reads go away, and
    // the destructor resets it explicitly.
    server_ = std::make_unique<LoopbackServer>(serverIdentity);
    server_->AnswerWith([this](const RecordedRequest& request) { return Handle(request); });
}

FakeSigningService::~FakeSigningService() {
    server_.reset();
}

std::string FakeSigningService::Url() const {
    return server_->Url("/ws/scribant");
}

void FakeSigningService::FailNext(const std::string& operation, const std::string& faultString,
                                  std::optional<std::string> detailMembers) {
    std::lock_guard lock(mutex_);
    // Faults queue per operation, first in first out, and each queued fault answers exactly one
    // call of that operation.
    faults_[operation].emplace_back(faultString,
                                    detailMembers.value_or("<error>3</error><message>" + faultString + "</message>"));
}

void FakeSigningService::AnswerSignaturesWith(std::function<std::string(const std::string& digest)> answer) {
    std::lock_guard lock(mutex_);
    signatureAnswer_ = std::move(answer);
}

void FakeSigningService::AnswerEmptySignatureNext() {
    std::lock_guard lock(mutex_);
    emptyNext_ = true;
}

std::vector<FakeSigningCall> FakeSigningService::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

ScriptedAnswer FakeSigningService::Handle(const RecordedRequest& request) {
    FakeSigningCall call;
    call.Authorization = request.Header("Authorization");
    // The SOAPAction header must be exactly two quote characters; a missing header is reported as
    // (none).
    if (request.Header("SOAPAction").value_or("(none)") != "\"\"") {
        call.Problems.push_back("SOAPAction " + request.Header("SOAPAction").value_or("(none)"));
    }
    pugi::xml_document document;
    pugi::xml_node element;
    // On unparsable XML the element stays null. The operation is then empty, the prefix check
    // records a problem, and the call ends in an unknown-operation fault.
    if (document.load_buffer(request.Body.data(), request.Body.size())) {
        const pugi::xml_node body =
            document.document_element().find_child([](pugi::xml_node n) { return LocalName(n.name()) == "Body"; });
        element = body.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; });
    }
    call.OperationElement = element.name();
    call.Operation = LocalName(call.OperationElement);
    // Without a colon, substr takes the whole name, but the npos test reports that case first.
    // Otherwise the prefix's xmlns attribute on the element itself must name the service's
    // namespace.
    const std::string prefix = call.OperationElement.substr(0, call.OperationElement.find(':'));
    if (call.OperationElement.find(':') == std::string::npos ||
        std::string(element.attribute(("xmlns:" + prefix).c_str()).as_string()) != QOCA_RA_NAMESPACE) {
        call.Problems.push_back("operation element " + call.OperationElement + " not prefixed in the namespace");
    }
    // Parameters must be unqualified, with no prefix and no default xmlns of their own.
    for (pugi::xml_node child : element.children()) {
        const std::string name = child.name();
        if (name.find(':') != std::string::npos || child.attribute("xmlns")) {
            call.Problems.push_back("qualified parameter " + name);
        }
        if (name == "credentials") {
            for (pugi::xml_node member : child.children()) {
                const std::string memberName = member.name();
                if (std::ranges::find(kCredentialMembers, memberName) == std::end(kCredentialMembers)) {
                    call.Problems.push_back("unknown credentials member " + memberName);
                }
                call.Credentials[memberName] = member.text().as_string();
            }
        } else if (name == "impl") {
            call.Impl = child.text().as_string();
        } else if (name == "hash") {
            // The hash is stored decoded. Text that is not Base64 becomes the 11-byte marker "(no
            // Base64)", which then fails the 32-byte check.
            call.Hash = FakeRegistrationService::DecodeBase64(child.text().as_string()).value_or("(no Base64)");
        } else {
            call.Problems.push_back("unknown parameter " + name);
        }
    }
    std::optional<std::pair<std::string, std::string>> fault;
    bool empty = false;
    std::function<std::string(const std::string&)> signatureAnswer;
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
        auto& faults = faults_[call.Operation];
        if (!faults.empty()) {
            fault = faults.front();
            faults.pop_front();
        }
        if (call.Operation == "signPKCS1WithSHA256") {
            // Only a signing call consumes the empty-answer flag, so a getCertificate in between
            // does not clear it.
            empty = std::exchange(emptyNext_, false);
            signatureAnswer = signatureAnswer_;
        }
    }
    if (fault) {
        return Fault(fault->first, fault->second);
    }
    std::string result;
    if (call.Operation == "getCertificate") {
        const TBytes der = signer_.CertificateDer();
        result = std::string(der.begin(), der.end());
    } else if (call.Operation == "signPKCS1WithSHA256") {
        // A SHA-256 digest is 32 bytes; any other length answers a fault naming the size, for
        // example "hash of 20 bytes".
        if (call.Hash.size() != 32) {
            return Fault("hash of " + std::to_string(call.Hash.size()) + " bytes");
        }
        // A pending empty answer wins first, then the test's callback, and otherwise the real
        // signature made with the signer's key.
        result = empty             ? std::string()
                 : signatureAnswer ? signatureAnswer(call.Hash)
                                   : SignSha256Digest(signer_.key.get(), call.Hash);
    } else {
        return Fault("unknown operation " + call.Operation);
    }
    // The response element is the operation name plus Response under the ns2 prefix. The result is
    // Base64-encoded inside return, and an empty result gives an empty return.
    const std::string answer = "ns2:" + call.Operation + "Response";
    return XmlAnswer(200, "<" + answer + " xmlns:ns2=\"" QOCA_RA_NAMESPACE "\"><return>" +
                              FakeRegistrationService::EncodeBase64(result) + "</return></" + answer + ">");
}

} // namespace qo::test
