#pragma once

// A stand-in for the certification authority's registration service. It answers with literal XML written the
// way a typical Java web-service stack answers ("S:" and "ns2:" prefixes, results in "return"), and reads
// requests with its own small pugixml code: it shares no writer, reader or type with the client, so the two
// cannot share a bug. Every request is checked (POST, content type, SOAPAction, the rewritten operation
// form, Basic credentials when an account is set); what fails a check is answered with a client fault and
// kept in Violations().
//
// Scripted mode: per operation a queue of canned answers, used first. Stateful mode answers everything else:
// challenge, access token from a CMS-signed challenge, PKCS#10 checks, certificates issued by an issuing CA,
// finalisation, approved devices of the registration office.

#include "support/loopback_server.h"
#include "support/test_pki.h"

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qo::test {

// How the five arrays that the service sends in the stack's default form travel.
enum class DefaultArrayForm {
    RepeatedElements, // <objects>..</objects><objects>..</objects>
    WrappedItems,     // <objects><item>..</item><item>..</item></objects>
};

struct FakeRegistrationOptions {
    // The service's target namespace: the build's value unless a test wants another.
    std::string Namespace = QOCA_RA_NAMESPACE;
    // HTTP Basic account; an empty user asks for no credentials.
    std::string User;
    std::string Password;
    // What getCertificateRenew answers, and the purposes the requests must cover, in this order.
    std::vector<std::string> Purposes{"DS", "CNS"};
    // Approved devices that getRenewApprovedDeviceListByOwner answers for any device code.
    int LarDevices = 1;
    // The approved devices already carry the new contents (renewDevice).
    bool LarRenewContents = false;
    DefaultArrayForm ArrayForm = DefaultArrayForm::RepeatedElements;
    // Shapes of the issued contents that the service may answer: the issuing CA's certificate before the
    // holder's in each content, and a CNS content that brings only the logo.
    bool IssuerCertificateFirst = false;
    bool CnsLogoOnly = false;
};

// One canned answer. With Stateful the stateful mode answers (and its effects happen) before the delay and
// the dropped connection apply.
struct FakeRegistrationAnswer {
    int Status = 200;
    std::string ContentType = "text/xml; charset=utf-8";
    std::string Body;
    std::chrono::milliseconds Delay{0};
    bool Drop = false;
    bool Stateful = false;
    // Runs on the server's thread once the answer is made (and the stateful mode's effects happened), before it
    // goes: a test holds the answer there until it lets it go.
    std::function<void()> BeforeAnswer;
};

class FakeRegistrationService {
public:
    // Challenges are verified against the PKI's CA (and certificates its issuing CA made); new certificates
    // come from an issuing CA below that CA.
    explicit FakeRegistrationService(const TestPki& pki, FakeRegistrationOptions options = {});
    // With an issuing CA made earlier (a tool that keeps its PKI on disk).
    FakeRegistrationService(const TestPki& pki, FakeRegistrationOptions options, TestIdentity issuingCa);
    // Stops the server before the state it answers from goes.
    ~FakeRegistrationService();
    FakeRegistrationService(const FakeRegistrationService&) = delete;
    FakeRegistrationService& operator=(const FakeRegistrationService&) = delete;
    // Served over HTTPS on 127.0.0.1 with the server identity (answers on any path), on that port (0: any).
    void Serve(const TestIdentity& serverIdentity, int port = 0);
    std::string Url() const;
    int Port() const;

    // The answer to one HTTP request; the loopback server calls it, so can a test.
    ScriptedAnswer Handle(const RecordedRequest& request);

    // Queues a canned answer for the next call of the operation.
    void Script(const std::string& operation, FakeRegistrationAnswer answer);
    // A fault envelope (status 500) with the text as faultstring and, with error, a WSException detail.
    FakeRegistrationAnswer FaultAnswer(const std::string& text, std::optional<int> error = std::nullopt,
                                       const std::string& message = {}) const;
    // A fault envelope with a WSException detail whose members are the XML given as it stands.
    FakeRegistrationAnswer FaultAnswerWithMembers(const std::string& text, const std::string& membersXml) const;
    // A successful answer envelope around the operation's result elements (e.g. "<return>x</return>").
    FakeRegistrationAnswer ResultAnswer(const std::string& operation, const std::string& results) const;

    void SetOptions(const FakeRegistrationOptions& options);
    FakeRegistrationOptions Options() const;
    // Called with one line per handled request: method, path, operation, status and the time the answer took to
    // make (the executable prints them).
    void SetOperationLog(std::function<void(const std::string&)> log);

    std::vector<RecordedRequest> Requests() const;
    // The operations called, in order.
    std::vector<std::string> Operations() const;
    std::vector<std::string> Violations() const;
    // Access tokens and device codes whose renewal was finalised.
    int FinalizedCount() const;
    const TestIdentity& IssuingCa() const { return issuingCa_; }
    // A CA below the PKI's root that can issue the service's certificates.
    static TestIdentity MakeIssuingCa(const TestPki& pki);

    // The Base64 of bytes and back (OpenSSL's, not the program's codec); nothing for text that is no Base64.
    static std::string EncodeBase64(const std::string& bytes);
    static std::optional<std::string> DecodeBase64(std::string_view text);

private:
    struct Content {
        std::string Purpose;
        std::vector<std::pair<std::string, std::string>> Objects; // objectType, bytes
    };
    struct Call;

    ScriptedAnswer Answer(const RecordedRequest& request, std::string& operation);
    std::string Stateful(const Call& call);
    std::string DefaultArray(const std::string& name, const std::vector<std::string>& items) const;
    std::string ContentsXml(const std::vector<Content>& contents, const std::string& element) const;
    std::string DeviceXml(const std::string& code, const std::vector<Content>* contents) const;
    std::vector<Content> IssueFor(const Call& call, const std::vector<std::string>& purposes);
    Content IssueContent(const std::string& purpose, EVP_PKEY* key) const;
    std::string Envelope(const std::string& operation, const std::string& results) const;
    FakeRegistrationAnswer FaultEnvelope(const std::string& text, const std::string& detail) const;
    void CheckChallengeSignature(const std::string& signedChallenge);

    TestPki pki_;
    TestIdentity issuingCa_;
    std::unique_ptr<LoopbackServer> server_;
    mutable std::mutex mutex_;
    FakeRegistrationOptions options_;
    std::function<void(const std::string&)> log_;
    std::map<std::string, std::deque<FakeRegistrationAnswer>> scripts_;
    std::vector<RecordedRequest> requests_;
    std::vector<std::string> operations_;
    std::vector<std::string> violations_;
    std::set<std::string> challenges_;
    // Access token -> contents issued and not yet finalised (empty: none issued).
    std::map<std::string, std::vector<Content>> tokens_;
    std::map<std::string, std::vector<Content>> larIssued_;
    int finalized_ = 0;
};

// For tests that play the client. A CMS signed message encapsulating the text; with cades it carries the
// signing-certificate-v2 attribute. DER bytes.
std::string SignChallengeCms(const TestIdentity& signer, const std::string& text, const EVP_MD* digest, bool cades);
// A PKCS#10 request (DER) over a new key; with a subject (CN) and/or a challengePassword attribute when asked.
std::string MakeCertificateRequest(TestKeyType keyType, const std::string& subject = {}, bool attribute = false,
                                   const EVP_MD* digest = EVP_sha256());

} // namespace qo::test
