/*
 * Runs a time-stamp authority for tests on OpenSSL's TS responder, behind a loopback HTTP or HTTPS
 * server. AnswerFor handles each request under the mutex: it applies the scripted HTTP status,
 * padding and trickle, and calls Respond. Respond parses the DER request, alters the request or
 * the result according to the chosen Reply, and has CreateResponse sign a token with the authority
 * identity. A second identity, issued without timeStamping usage, is kept for re-signing tokens.
 * Settings from Answer, PadReplyTo and Trickle last until changed and apply to every later reply.
 */
#include "support/fake_tsa.h"

#include <openssl/cms.h>
#include <openssl/rand.h>
#include <openssl/ts.h>

#include <stdexcept>

namespace qo::test {

namespace {

using TsReqPtr = std::unique_ptr<TS_REQ, OpenSslDeleter<TS_REQ_free>>;
using TsRespPtr = std::unique_ptr<TS_RESP, OpenSslDeleter<TS_RESP_free>>;
using TsRespCtxPtr = std::unique_ptr<TS_RESP_CTX, OpenSslDeleter<TS_RESP_CTX_free>>;
using TsStatusInfoPtr = std::unique_ptr<TS_STATUS_INFO, OpenSslDeleter<TS_STATUS_INFO_free>>;

// The fake's policy, under the UUID arc like any.
constexpr char kFakePolicy[] = "2.25.1";

// The counter is a function static shared by every responder context, so serial numbers count up
// from 1 across all instances for the life of the process.
ASN1_INTEGER* CountingSerial(TS_RESP_CTX*, void*) {
    static long serial = 0;
    ASN1_INTEGER* number = ASN1_INTEGER_new();
    ASN1_INTEGER_set(number, ++serial);
    return number;
}

// i2d allocates the buffer, which is owned at once so it is freed even when encoding fails. A size
// that is not positive yields an empty string.
std::string Der(TS_REQ* request) {
    unsigned char* der = nullptr;
    const int size = i2d_TS_REQ(request, &der);
    const OpenSslMemoryPtr<unsigned char> owned(der);
    return size > 0 ? std::string(reinterpret_cast<char*>(der), size) : std::string();
}

std::string Der(TS_RESP* response) {
    unsigned char* der = nullptr;
    const int size = i2d_TS_RESP(response, &der);
    const OpenSslMemoryPtr<unsigned char> owned(der);
    return size > 0 ? std::string(reinterpret_cast<char*>(der), size) : std::string();
}

// Returns null for bytes that are not a DER time-stamp request, and Respond then answers an empty
// body.
TsReqPtr ParseRequest(const std::string& der) {
    auto bytes = reinterpret_cast<const unsigned char*>(der.data());
    return TsReqPtr(d2i_TS_REQ(nullptr, &bytes, static_cast<long>(der.size())));
}

// OpenSSL's responder answering the request with the identity's signature.
TsRespPtr CreateResponse(const TestIdentity& authority, const std::string& requestDer) {
    // Every setup step must succeed or the fake throws. The policy serves as the default, and
    // SHA-256 is the only imprint algorithm added as accepted.
    const TsRespCtxPtr context(TS_RESP_CTX_new());
    const Asn1ObjectPtr policy(OBJ_txt2obj(kFakePolicy, 1));
    if (!context || TS_RESP_CTX_set_signer_cert(context.get(), authority.certificate.get()) != 1 ||
        TS_RESP_CTX_set_signer_key(context.get(), authority.key.get()) != 1 ||
        TS_RESP_CTX_set_signer_digest(context.get(), EVP_sha256()) != 1 ||
        TS_RESP_CTX_set_ess_cert_id_digest(context.get(), EVP_sha256()) != 1 ||
        TS_RESP_CTX_set_def_policy(context.get(), policy.get()) != 1 ||
        TS_RESP_CTX_add_md(context.get(), EVP_sha256()) != 1) {
        throw std::runtime_error("the fake time-stamp authority cannot be set up");
    }
    // Serials come from the counting callback rather than from the responder's own choice.
    TS_RESP_CTX_set_serial_cb(context.get(), CountingSerial, nullptr);
    // The responder reads the request from a memory BIO, so Respond re-encodes any request it
    // altered before calling here.
    const BioPtr input = MemoryBio(requestDer.data(), requestDer.size());
    return TsRespPtr(TS_RESP_create_response(context.get(), input.get()));
}

// The same time-stamp information in a token that another identity signs.
void ResignToken(TS_RESP* response, const TestIdentity& signer) {
    // Encodes the existing TSTInfo and signs those bytes as CMS content of type TSTInfo.
    // CMS_PARTIAL lets the signer be added before CMS_final, and CMS_CADES adds the
    // signing-certificate attribute.
    TS_TST_INFO* information = TS_RESP_get_tst_info(response);
    unsigned char* der = nullptr;
    const int size = i2d_TS_TST_INFO(information, &der);
    const OpenSslMemoryPtr<unsigned char> owned(der);
    const BioPtr content = MemoryBio(der, static_cast<size_t>(size));
    const CmsContentInfoPtr token(CMS_sign(nullptr, nullptr, nullptr, nullptr, CMS_BINARY | CMS_PARTIAL));
    if (!token || CMS_set1_eContentType(token.get(), OBJ_nid2obj(NID_id_smime_ct_TSTInfo)) != 1 ||
        !CMS_add1_signer(token.get(), signer.certificate.get(), signer.key.get(), EVP_sha256(),
                         CMS_BINARY | CMS_CADES | CMS_NOSMIMECAP) ||
        CMS_final(token.get(), content.get(), nullptr, CMS_BINARY) != 1) {
        throw std::runtime_error("the fake token cannot be signed again");
    }
    unsigned char* tokenDer = nullptr;
    const int tokenSize = i2d_CMS_ContentInfo(token.get(), &tokenDer);
    const OpenSslMemoryPtr<unsigned char> ownedToken(tokenDer);
    const unsigned char* bytes = tokenDer;
    // The TS response holds its token as PKCS7, so the CMS encoding is parsed back as one. The
    // response is given a copy of the TSTInfo because setting replaces the information it held.
    PKCS7* asPkcs7 = d2i_PKCS7(nullptr, &bytes, tokenSize);
    TS_RESP_set_tst_info(response, asPkcs7, TS_TST_INFO_dup(information));
}

} // namespace

// Used for the main authority: key usage for digital signature and non-repudiation, plus the
// timeStamping extended key usage, both marked critical.
TestCertificateOptions TimestampAuthorityOptions(const std::string& commonName) {
    TestCertificateOptions options;
    options.commonName = commonName;
    options.keyUsage = "critical,digitalSignature,nonRepudiation";
    options.extendedKeyUsage = "critical,timeStamping";
    return options;
}

// The public constructors differ only in whether a TLS identity is passed to the private one.
FakeTsa::FakeTsa(const TestPki& pki) : FakeTsa(pki, nullptr) {}

FakeTsa::FakeTsa(const TestPki& pki, const TestIdentity& tls) : FakeTsa(pki, &tls) {}

// Both identities come from the same test PKI. The second has digital signature usage only and no
// extended key usage, so tokens it signs do not come from a time-stamping certificate.
FakeTsa::FakeTsa(const TestPki& pki, const TestIdentity* tls)
    : authority_(pki.Issue(TimestampAuthorityOptions("Fake TSA"))) {
    TestCertificateOptions plain;
    plain.commonName = "Fake TSA without time-stamping";
    plain.keyUsage = "critical,digitalSignature";
    notForTsa_ = pki.Issue(plain);
    // A null TLS identity gives plain HTTP; otherwise the server speaks HTTPS with that identity.
    server_ = tls ? std::make_unique<LoopbackServer>(*tls) : std::make_unique<LoopbackServer>();
    server_->AnswerWith([this](const RecordedRequest& request) { return AnswerFor(request); });
}

FakeTsa::~FakeTsa() {
    server_.reset(); // the server's thread calls back into this object
}

void FakeTsa::Answer(Reply reply, int status, std::string contentType, bool emptyBody) {
    const std::lock_guard lock(mutex_);
    reply_ = reply;
    status_ = status;
    contentType_ = std::move(contentType);
    emptyBody_ = emptyBody;
}

ScriptedAnswer FakeTsa::AnswerFor(const RecordedRequest& request) {
    const std::lock_guard lock(mutex_);
    // Any status other than 200 short-circuits: there is no body and no padding, and the request
    // is never parsed.
    if (status_ != 200) {
        return ScriptedAnswer(status_);
    }
    std::string body = emptyBody_ ? std::string() : Respond(request.Body, reply_);
    // Padding only grows the body. For example, padTo_ 4096 and a 1500-byte response give 2596
    // zero bytes after it, and a longer body is left as is.
    if (body.size() < padTo_) {
        body.resize(padTo_, '\0');
    }
    // Connection close ends each exchange after its one reply.
    ScriptedAnswer answer(200, std::move(body), {{"Content-Type", contentType_}, {"Connection", "close"}});
    answer.TrickleInterval = trickle_;
    return answer;
}

void FakeTsa::PadReplyTo(std::size_t size) {
    const std::lock_guard lock(mutex_);
    padTo_ = size;
}

void FakeTsa::Trickle(std::chrono::milliseconds interval) {
    const std::lock_guard lock(mutex_);
    trickle_ = interval;
}

std::string FakeTsa::Respond(const std::string& requestDer, Reply reply) const {
    TsReqPtr request = ParseRequest(requestDer);
    if (!request) {
        return {};
    }
    // The response is built here rather than by the responder, so it carries a granted status and
    // no token.
    if (reply == Reply::GrantedNoToken) {
        const TsRespPtr response(TS_RESP_new());
        const TsStatusInfoPtr status(TS_STATUS_INFO_new());
        TS_STATUS_INFO_set_status(status.get(), TS_STATUS_GRANTED);
        TS_RESP_set_status_info(response.get(), status.get());
        return Der(response.get());
    }
    // The remaining cases change the request before the responder sees it, so the token reflects
    // the change while the client compares it with the request it actually sent.
    if (reply == Reply::Rejection) {
        TS_REQ_set_version(request.get(), 2); // the responder refuses it as a bad request
    }
    if (reply == Reply::OtherImprint) {
        // The digest of another message: the request's with its first byte changed.
        ASN1_OCTET_STRING* digest = TS_MSG_IMPRINT_get_msg(TS_REQ_get_msg_imprint(request.get()));
        std::string other(reinterpret_cast<const char*>(ASN1_STRING_get0_data(digest)), ASN1_STRING_length(digest));
        // Flipping every bit of the first byte gives a different digest of the same length.
        other[0] = static_cast<char>(other[0] ^ 0xFF);
        ASN1_OCTET_STRING_set(digest, reinterpret_cast<const unsigned char*>(other.data()),
                              static_cast<int>(other.size()));
    }
    if (reply == Reply::OtherNonce) {
        const BignumPtr number(BN_new());
        // A fresh 64-bit random nonce with its top bit set replaces the request's nonce, or is
        // added if the request had none.
        BN_rand(number.get(), 64, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY);
        const std::unique_ptr<ASN1_INTEGER, OpenSslDeleter<ASN1_INTEGER_free>> nonce(
            BN_to_ASN1_INTEGER(number.get(), nullptr));
        TS_REQ_set_nonce(request.get(), nonce.get());
    }
    // Re-encoding here is what carries the alterations above to the responder.
    const TsRespPtr response = CreateResponse(authority_, Der(request.get()));
    if (!response) {
        return {};
    }
    // Only the signature changes; the time-stamp information stays the one the authority issued.
    if (reply == Reply::SignerNotForTsa) {
        ResignToken(response.get(), notForTsa_);
    }
    return Der(response.get());
}

} // namespace qo::test
