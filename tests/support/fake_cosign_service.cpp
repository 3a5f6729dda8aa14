/*
 * Answers the co-sign fake's requests: the constructor hooks Answer to a loopback server with the
 * given TLS identity, and Answer builds each response as literal soapenv XML. While FaultText is
 * set, every call gets a server fault. Otherwise getCertificates lists Certificates in Base64, and
 * signPKCS1 signs the decoded digest with SignatureAnswer or, when that is empty, with Signer's
 * key.
 */
#include "support/fake_cosign_service.h"

#include "common/base64_codec.h"
#include "support/fake_signing_service.h"

#include <pugixml.hpp>

namespace qo::test {

namespace {

constexpr char kEnvelopeStart[] = "<?xml version='1.0' encoding='UTF-8'?><soapenv:Envelope "
                                  "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"><soapenv:Body>";
constexpr char kEnvelopeEnd[] = "</soapenv:Body></soapenv:Envelope>";

} // namespace

FakeCoSign::FakeCoSign(const TestIdentity& tls) : server_(tls) {
    server_.AnswerWith([this](const RecordedRequest& request) { return Answer(request); });
}

ScriptedAnswer FakeCoSign::Answer(const RecordedRequest& request) {
    if (!FaultText.empty()) {
        return {500, std::string(kEnvelopeStart) + "<soapenv:Fault><faultcode>soapenv:Server</faultcode><faultstring>" +
                         FaultText +
                         "</faultstring><detail><ns1:fault xmlns:ns1=\"" QOCA_COSIGN_NAMESPACE
                         "\"/></detail></soapenv:Fault>" +
                         kEnvelopeEnd};
    }
    pugi::xml_document document;
    document.load_string(request.Body.c_str());
    // Takes the first child of the envelope's first child as the operation, with no check of the
    // names on the way.
    const pugi::xml_node operation = document.document_element().first_child().first_child();
    const std::string name = operation.name();
    // With no prefix, find returns npos and npos + 1 wraps to 0, so the whole name is kept.
    const std::string local = name.substr(name.find(':') + 1);
    std::string results;
    if (local == "getCertificates") {
        for (const std::string& der : Certificates) {
            results += "<return>" + Base64EncodeText(der, false) + "</return>";
        }
    } else if (local == "signPKCS1") {
        // A digest that is not valid Base64 becomes empty and is still signed.
        const std::string digest = Base64DecodeText(operation.child("digest").text().get()).value_or("");
        const std::string signature =
            SignatureAnswer ? SignatureAnswer(digest) : SignSha256Digest(Signer->key.get(), digest);
        results = "<return>" + Base64EncodeText(signature, false) + "</return>";
    }
    // Any other operation gets an empty <name>Response.
    return {200, std::string(kEnvelopeStart) + "<ns1:" + local + "Response xmlns:ns1=\"" QOCA_COSIGN_NAMESPACE "\">" +
                     results + "</ns1:" + local + "Response>" + kEnvelopeEnd};
}

} // namespace qo::test
