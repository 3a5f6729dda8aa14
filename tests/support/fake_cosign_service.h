#pragma once

// The co-sign provider as literal XML over loopback HTTPS: its certificates, and PKCS#1 v1.5 signatures of the
// SHA-256 digests it receives, made with the signer's key; or a fault for every call.

#include "support/loopback_server.h"
#include "support/test_pki.h"

#include <functional>
#include <string>
#include <vector>

namespace qo::test {

class FakeCoSign {
public:
    explicit FakeCoSign(const TestIdentity& tls);

    std::string Url() const { return server_.Url("/cosign"); }
    std::vector<RecordedRequest> Requests() const { return server_.Requests(); }

    // What getCertificates answers, DER each.
    std::vector<std::string> Certificates;
    const TestIdentity* Signer = nullptr;
    // While set, signPKCS1 answers what this makes of the digest instead of the signer's signature.
    std::function<std::string(const std::string& digest)> SignatureAnswer;
    // While not empty, every call answers a fault with this text.
    std::string FaultText;

private:
    ScriptedAnswer Answer(const RecordedRequest& request);

    LoopbackServer server_;
};

} // namespace qo::test
