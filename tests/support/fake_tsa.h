#pragma once

// A time-stamp authority for the client tests, written directly on OpenSSL's TS responder (not on the
// program's local authority), behind a loopback HTTP or HTTPS server. It grants every sound request with a
// token signed by its own certificate (critical extended key usage timeStamping) unless told to answer
// otherwise.

#include "support/loopback_server.h"
#include "support/test_pki.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qo::test {

class FakeTsa {
public:
    enum class Reply {
        Granted,
        Rejection,       // status rejection, failure info badRequest
        GrantedNoToken,  // status granted without a token
        OtherNonce,      // granted, for a nonce other than the request's
        OtherImprint,    // granted, for the digest of another message
        SignerNotForTsa, // granted, signed by a certificate without the timeStamping key usage
    };

    // Plain HTTP; with a TLS identity, HTTPS.
    explicit FakeTsa(const TestPki& pki);
    FakeTsa(const TestPki& pki, const TestIdentity& tls);
    ~FakeTsa();

    std::string Url() const { return server_->Url("/tsa"); }
    const TestIdentity& Authority() const { return authority_; }
    std::vector<RecordedRequest> Requests() const { return server_->Requests(); }

    // What the next requests get: the reply, the HTTP status (a status other than 200 comes with no body),
    // the content type and whether the body is sent empty.
    void Answer(Reply reply, int status = 200, std::string contentType = "application/timestamp-reply",
                bool emptyBody = false);
    // The next replies padded with zero bytes after the response to this size (0: as they are); a reader of
    // the response ignores what follows it.
    void PadReplyTo(std::size_t size);
    // The next replies sent one byte per interval (0: at once).
    void Trickle(std::chrono::milliseconds interval);

private:
    FakeTsa(const TestPki& pki, const TestIdentity* tls);
    ScriptedAnswer AnswerFor(const RecordedRequest& request);
    std::string Respond(const std::string& requestDer, Reply reply) const;

    TestIdentity authority_;
    TestIdentity notForTsa_;
    mutable std::mutex mutex_;
    Reply reply_ = Reply::Granted;
    int status_ = 200;
    std::string contentType_ = "application/timestamp-reply";
    bool emptyBody_ = false;
    std::size_t padTo_ = 0;
    std::chrono::milliseconds trickle_{0};
    std::unique_ptr<LoopbackServer> server_;
};

// The options of a time-stamp authority's certificate: the critical extended key usage timeStamping only.
TestCertificateOptions TimestampAuthorityOptions(const std::string& commonName);

} // namespace qo::test
