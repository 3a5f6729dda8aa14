#include "services/timestamps/http_tsp_client.h"
#include "services/timestamps/local_tsp_client.h"

#include "services/transport/http_client.h"
#include "support/fake_tsa.h"
#include "support/loopback_server.h"
#include "support/raw_answer_server.h"

#include <gtest/gtest.h>

#include <openssl/sha.h>
#include <openssl/ts.h>

#include <chrono>

namespace qo {
namespace {

using test::FakeTsa;
using Reply = test::FakeTsa::Reply;

using TsVerifyCtxPtr = std::unique_ptr<TS_VERIFY_CTX, OpenSslDeleter<TS_VERIFY_CTX_free>>;
using TsTstInfoPtr = std::unique_ptr<TS_TST_INFO, OpenSslDeleter<TS_TST_INFO_free>>;

const TBytes kDigest(32, 0x5a);

Pkcs7Ptr ParseToken(const TBytes& der) {
    const unsigned char* bytes = der.data();
    return Pkcs7Ptr(d2i_PKCS7(nullptr, &bytes, static_cast<long>(der.size())));
}

TsTstInfoPtr TstInfoOf(const TBytes& token) {
    const Pkcs7Ptr parsed = ParseToken(token);
    return TsTstInfoPtr(parsed ? PKCS7_to_TS_TST_INFO(parsed.get()) : nullptr);
}

// OpenSSL's own check of a token: signature and chain up to the CA, and the imprint of the digest.
bool VerifiesUnder(const TBytes& token, const test::TestIdentity& ca, const TBytes& digest) {
    const Pkcs7Ptr parsed = ParseToken(token);
    const TsVerifyCtxPtr check(TS_VERIFY_CTX_new());
    X509_STORE* store = X509_STORE_new();
    X509_STORE_add_cert(store, ca.certificate.get());
    TS_VERIFY_CTX_set_store(check.get(), store);
    auto* imprint = static_cast<unsigned char*>(OPENSSL_memdup(digest.data(), digest.size()));
    TS_VERIFY_CTX_set_imprint(check.get(), imprint, static_cast<long>(digest.size()));
    TS_VERIFY_CTX_add_flags(check.get(), TS_VFY_SIGNATURE | TS_VFY_IMPRINT);
    return parsed && TS_RESP_verify_token(check.get(), parsed.get()) == 1;
}

class HttpTspClientTest : public testing::Test {
protected:
    HttpTspClientTest() {
        client_.HTTPClient = &http_;
        client_.URL = tsa_.Url();
        client_.HashAlgorithm = EVP_sha256();
    }

    int Stamp() {
        token_.clear();
        serverResult_ = -1;
        failureInfo_ = -1;
        return client_.Timestamp(kDigest, serverResult_, failureInfo_, token_);
    }

    test::TestPki pki_;
    FakeTsa tsa_{pki_};
    THttpClient http_;
    TWininetHTTPTSPClient client_;
    TBytes token_;
    int serverResult_ = -1;
    int failureInfo_ = -1;
};

TEST_F(HttpTspClientTest, AGrantedReplyGivesATokenThatOpenSslVerifies) {
    http_.ExtraHeaders.Add("Authorization", "Basic dXRlbnRlOnBhc3N3b3Jk");
    ASSERT_EQ(Stamp(), 0);
    EXPECT_EQ(serverResult_, 0);
    EXPECT_EQ(failureInfo_, 0);
    EXPECT_TRUE(VerifiesUnder(token_, pki_.Ca(), kDigest));

    const std::vector<test::RecordedRequest> requests = tsa_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Method, "POST");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/timestamp-query");
    EXPECT_EQ(requests[0].Header("Authorization"), "Basic dXRlbnRlOnBhc3N3b3Jk");
    // The request's content type stays with the request: the shared client keeps only its own headers.
    ASSERT_EQ(http_.ExtraHeaders.Size(), 1u);
    EXPECT_EQ(http_.ExtraHeaders[0].Name, "Authorization");

    // The request: SHA-256 imprint of the digest, a 64-bit nonce, the certificate asked for.
    const std::string& body = requests[0].Body;
    auto bytes = reinterpret_cast<const unsigned char*>(body.data());
    const std::unique_ptr<TS_REQ, OpenSslDeleter<TS_REQ_free>> request(
        d2i_TS_REQ(nullptr, &bytes, static_cast<long>(body.size())));
    ASSERT_TRUE(request);
    EXPECT_EQ(TS_REQ_get_cert_req(request.get()), 1);
    const ASN1_INTEGER* nonce = TS_REQ_get_nonce(request.get());
    ASSERT_TRUE(nonce);
    EXPECT_EQ(ASN1_STRING_length(nonce), 8);
    TS_MSG_IMPRINT* imprint = TS_REQ_get_msg_imprint(request.get());
    EXPECT_EQ(OBJ_obj2nid(TS_MSG_IMPRINT_get_algo(imprint)->algorithm), NID_sha256);
    const ASN1_OCTET_STRING* digest = TS_MSG_IMPRINT_get_msg(imprint);
    EXPECT_EQ(TBytes(ASN1_STRING_get0_data(digest), ASN1_STRING_get0_data(digest) + ASN1_STRING_length(digest)),
              kDigest);

    ASSERT_EQ(Stamp(), 0);
    const std::vector<test::RecordedRequest> both = tsa_.Requests();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_NE(both[0].Body, both[1].Body) << "each request draws its own nonce";
}

TEST_F(HttpTspClientTest, RepliesAreTakenByTheirContentType) {
    const struct {
        const char* contentType;
        bool emptyBody;
        int code;
    } cases[]{
        {"application/timestamp-reply", false, 0},
        {"application/timestamp-reply; x=y", false, 0},
        {"APPLICATION/TIMESTAMP-RESPONSE", false, 0},
        {"application/timestamp-query", false, 0},
        {"application/octet-stream", false, 0},
        {"text/html", false, kTspErrorWrongReply},
        {"", false, kTspErrorWrongReply},
        {"application/timestamp-reply", true, kTspErrorWrongReply},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.contentType) + (c.emptyBody ? " (empty)" : ""));
        tsa_.Answer(Reply::Granted, 200, c.contentType, c.emptyBody);
        EXPECT_EQ(Stamp(), c.code);
        EXPECT_EQ(token_.empty(), c.code != 0);
    }
}

TEST_F(HttpTspClientTest, RepliesThatGiveNoUsableTokenAreErrors) {
    const struct {
        const char* what;
        Reply reply;
        int status;
        int code;
        int serverResult;
        int failureInfo;
    } cases[]{
        {"unauthorized", Reply::Granted, 401, kTspErrorUnauthorized, 2, 25},
        {"server error", Reply::Granted, 500, kTspErrorNoReply, 2, 25},
        {"rejection", Reply::Rejection, 200, kTspErrorWrongReply, 2, 2},
        // OpenSSL refuses to read a granted reply without a token at all.
        {"granted without a token", Reply::GrantedNoToken, 200, kTspErrorWrongReply, 2, 25},
        {"another nonce", Reply::OtherNonce, 200, kTspErrorWrongReply, 0, 0},
        {"another message", Reply::OtherImprint, 200, kTspErrorWrongReply, 0, 0},
        {"signer without timeStamping", Reply::SignerNotForTsa, 200, kTspErrorWrongReply, 0, 0},
    };
    std::vector<int> httpErrors;
    client_.OnHTTPError = [&](TWininetHTTPTSPClient& sender, int status) {
        EXPECT_EQ(&sender, &client_);
        httpErrors.push_back(status);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tsa_.Answer(c.reply, c.status);
        EXPECT_EQ(Stamp(), c.code);
        EXPECT_EQ(serverResult_, c.serverResult);
        EXPECT_EQ(failureInfo_, c.failureInfo);
        EXPECT_TRUE(token_.empty());
    }
    EXPECT_EQ(httpErrors, (std::vector<int>{401, 500}));

    tsa_.Answer(Reply::Rejection);
    try {
        client_.TimestampToken(StringToBytes("firma"));
        ADD_FAILURE() << "a rejection raises";
    } catch (const ETimestampError& error) {
        EXPECT_EQ(error.ErrorCode(), kTspErrorWrongReply);
        EXPECT_EQ(error.ServerResult(), 2);
        EXPECT_EQ(error.FailureInfo(), 2);
    }
}

// A reply is read up to the authority's bound only, counted while it arrives (a reader of the response ignores
// the padding after it, so only the bound refuses the larger one), and the whole request ends at its deadline
// however steadily the authority trickles.
TEST_F(HttpTspClientTest, AReplyIsBoundedInSizeAndTime) {
    const struct {
        std::size_t size;
        int code;
    } caps[]{{1024 * 1024, 0}, {1024 * 1024 + 1, kTspErrorWrongReply}};
    for (const auto& c : caps) {
        SCOPED_TRACE(c.size);
        tsa_.PadReplyTo(c.size);
        EXPECT_EQ(Stamp(), c.code);
        EXPECT_EQ(token_.empty(), c.code != 0);
    }

    tsa_.PadReplyTo(0);
    // A byte every 20 ms: the socket time-outs never fire, and the whole reply would take a minute.
    tsa_.Trickle(std::chrono::milliseconds(20));
    client_.Deadline = 300;
    try {
        Stamp();
        ADD_FAILURE() << "the trickling authority was waited for";
    } catch (const THttpError& error) {
        EXPECT_EQ(error.Kind(), THttpFailure::TimedOut);
    }
}

// A status line without a readable code counts as status 9999, as the status text "abc" reads; every other
// transport failure reaches the caller.
TEST_F(HttpTspClientTest, AnUnreadableStatusLineIsAnotherStatus) {
    test::RawAnswerServer unreadable("HTTP/1.1 abc OK\r\nContent-Type: application/timestamp-reply\r\n"
                                     "Content-Length: 2\r\n\r\nok");
    std::vector<int> httpErrors;
    client_.OnHTTPError = [&](TWininetHTTPTSPClient&, int status) {
        httpErrors.push_back(status);
    };
    client_.URL = unreadable.Url("/tsa");
    EXPECT_EQ(Stamp(), kTspErrorNoReply);
    EXPECT_EQ(httpErrors, std::vector<int>{9999});

    for (const char* answer : {"", "no status line\r\n\r\n"}) {
        SCOPED_TRACE(answer);
        test::RawAnswerServer broken(answer);
        client_.URL = broken.Url("/tsa");
        EXPECT_THROW(Stamp(), THttpError);
    }
    EXPECT_EQ(httpErrors.size(), 1u);
}

TEST_F(HttpTspClientTest, MissingParametersMakeNoRequest) {
    for (int missing = 0; missing < 3; ++missing) {
        TWininetHTTPTSPClient client;
        client.HTTPClient = missing == 0 ? nullptr : &http_;
        client.URL = missing == 1 ? std::string() : tsa_.Url();
        client.HashAlgorithm = missing == 2 ? nullptr : EVP_sha256();
        int serverResult = -1;
        int failureInfo = -1;
        TBytes token{1};
        EXPECT_EQ(client.Timestamp(kDigest, serverResult, failureInfo, token), kTspErrorMissingParameters);
        EXPECT_EQ(serverResult, 2);
        EXPECT_EQ(failureInfo, 25);
        EXPECT_TRUE(token.empty());
    }
    EXPECT_TRUE(tsa_.Requests().empty());
}

TEST(LocalTspClientTest, StampsAtTheClockWithTheirOwnSerial) {
    const test::TestPki pki;
    const test::TestIdentity authority = pki.Issue(test::TimestampAuthorityOptions("Orologio locale"));
    X509_up_ref(authority.certificate.get());
    EVP_PKEY_up_ref(authority.key.get());
    TLocalTSPClient client(TX509Certificate(X509Ptr(authority.certificate.get()), EvpPkeyPtr(authority.key.get())));
    client.HashAlgorithm = EVP_sha256();
    const auto instant =
        std::chrono::sys_days{std::chrono::year{2026} / 3 / 29} + std::chrono::hours{1} + std::chrono::minutes{30};
    client.Clock = [&] {
        return std::chrono::system_clock::time_point(instant);
    };

    const TBytes first = client.TimestampToken(StringToBytes("firma"));
    const TBytes second = client.TimestampToken(StringToBytes("firma"));
    unsigned char digest[32];
    SHA256(reinterpret_cast<const unsigned char*>("firma"), 5, digest);
    EXPECT_TRUE(VerifiesUnder(first, pki.Ca(), TBytes(digest, digest + 32)));

    const TsTstInfoPtr one = TstInfoOf(first);
    const TsTstInfoPtr two = TstInfoOf(second);
    ASSERT_TRUE(one && two);
    std::tm time{};
    ASSERT_EQ(ASN1_TIME_to_tm(TS_TST_INFO_get_time(one.get()), &time), 1);
    EXPECT_EQ(time.tm_year, 126);
    EXPECT_EQ(time.tm_mon, 2);
    EXPECT_EQ(time.tm_mday, 29);
    EXPECT_EQ(time.tm_hour, 1);
    EXPECT_EQ(time.tm_min, 30);
    const ASN1_INTEGER* serialOne = TS_TST_INFO_get_serial(one.get());
    EXPECT_GE(ASN1_STRING_length(serialOne), 8);
    EXPECT_NE(ASN1_INTEGER_cmp(serialOne, TS_TST_INFO_get_serial(two.get())), 0);
    const Asn1ObjectPtr policy(OBJ_txt2obj(std::string(kLocalTsaPolicy).c_str(), 1));
    EXPECT_EQ(OBJ_cmp(TS_TST_INFO_get_policy_id(one.get()), policy.get()), 0);
}

TEST(LocalTspClientTest, OnlyATimeStampingCertificateMakesAnAuthority) {
    const test::TestPki pki;
    const test::TestIdentity plain = pki.Issue({});
    X509_up_ref(plain.certificate.get());
    EVP_PKEY_up_ref(plain.key.get());
    EXPECT_THROW(TLocalTSPClient(TX509Certificate(X509Ptr(plain.certificate.get()), EvpPkeyPtr(plain.key.get()))),
                 QOException);
    const test::TestIdentity authority = pki.Issue(test::TimestampAuthorityOptions("Senza chiave"));
    X509_up_ref(authority.certificate.get());
    EXPECT_THROW(TLocalTSPClient(TX509Certificate(X509Ptr(authority.certificate.get()))), QOException);
}

} // namespace
} // namespace qo
