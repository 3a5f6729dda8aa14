#pragma once

// A stand-in for the remote signing service. It answers with literal XML in the form of a typical Java
// web-service stack and reads requests with its own small pugixml code, sharing nothing with the client.
// It holds a test identity: getCertificate answers its certificate, signPKCS1WithSHA256 signs the received
// 32 bytes as a SHA-256 digest (PKCS#1 v1.5) with its key. Each call is recorded as the service read it.

#include "support/loopback_server.h"
#include "support/test_pki.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qo::test {

struct FakeSigningCall {
    std::string Operation;
    // The operation element as written (e.g. "m:signPKCS1WithSHA256").
    std::string OperationElement;
    // The credentials' members that were sent, by name; the impl and the decoded hash.
    std::map<std::string, std::string> Credentials;
    std::string Impl;
    std::string Hash;
    std::optional<std::string> Authorization;
    // Whatever the service found wrong with the request's form (prefixes, namespaces, unknown elements).
    std::vector<std::string> Problems;
};

class FakeSigningService {
public:
    FakeSigningService(const TestIdentity& serverIdentity, TestIdentity signer);
    ~FakeSigningService();
    FakeSigningService(const FakeSigningService&) = delete;
    FakeSigningService& operator=(const FakeSigningService&) = delete;

    std::string Url() const;
    // The next call of the operation answers a SOAP fault with this faultstring and a wsFaultBean detail, whose
    // members are the XML given (by default an error 3 and the text as message).
    void FailNext(const std::string& operation, const std::string& faultString,
                  std::optional<std::string> detailMembers = std::nullopt);
    // The next signPKCS1WithSHA256 answers an empty return.
    void AnswerEmptySignatureNext();
    // While set, signPKCS1WithSHA256 answers what this makes of the digest instead of the signer's signature.
    void AnswerSignaturesWith(std::function<std::string(const std::string& digest)> answer);
    std::vector<FakeSigningCall> Calls() const;
    const TestIdentity& Signer() const { return signer_; }

private:
    ScriptedAnswer Handle(const RecordedRequest& request);

    TestIdentity signer_;
    mutable std::mutex mutex_;
    std::vector<FakeSigningCall> calls_;
    std::map<std::string, std::deque<std::pair<std::string, std::string>>> faults_;
    bool emptyNext_ = false;
    std::function<std::string(const std::string&)> signatureAnswer_;
    std::unique_ptr<LoopbackServer> server_;
};

// The PKCS#1 v1.5 signature of a SHA-256 digest with the key; empty when OpenSSL refuses.
std::string SignSha256Digest(EVP_PKEY* key, const std::string& digest);

} // namespace qo::test
