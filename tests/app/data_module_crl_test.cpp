/*
 * Tests the data module's HTTP retriever of CRLs as FetchDistributionPointCRLs and chain
 * validation use it. Each leaf certificate is issued by the test PKI with one distribution point
 * URI, and the tests look at what the registered retrievers bring for it. Covered are the forms
 * accepted, the outcomes that bring none, the low-speed limit and revocation during verification.
 * Also covered is the retriever leaving with its data module, even when the session is a static
 * destroyed at exit.
 */
#include "app/data_module.h"

#include "core/session/session.h"
#include "services/timestamps/crl_retrieval.h"
#include "support/loopback_server.h"
#include "support/session_environment.h"
#include "support/test_pki.h"

#include <gtest/gtest.h>

#include <openssl/pem.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace qo {
namespace {

using test::LoopbackServer;
using test::ScriptedAnswer;

// Turns a DER CRL into PEM text through a memory BIO, so the server can also offer the PEM form.
// d2i advances the pointer it is given, so a local copy is passed.
std::string CrlPem(const TBytes& der) {
    const unsigned char* bytes = der.data();
    const X509CrlPtr crl(d2i_X509_CRL(nullptr, &bytes, static_cast<long>(der.size())));
    const BioPtr out(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509_CRL(out.get(), crl.get());
    return MemoryBioBytes(out.get());
}

// The data module's retriever registered with the CRL manager, against a loopback server of CRLs.
class DataModuleCrlTest : public testing::Test {
protected:
    test::TestIdentity LeafAt(const std::string& location) const {
        test::TestCertificateOptions options;
        options.crlDistributionPoint = "URI:" + location;
        return pki_.Issue(options);
    }

    // The server outlives the data module's connection to it.
    LoopbackServer server_;
    test::SessionEnvironment environment_;
    // Declared after the environment, so the session exists when the data module is fetched;
    // fetching it is what puts the retriever in service.
    TDM& dm_ = GetTDM(environment_.Session());
    test::TestPki pki_;
};

TEST_F(DataModuleCrlTest, DistributionPointsAreFetchedOverHttpAndEveryFailureIsNone) {
    const TBytes der = pki_.IssueCrl({});
    server_.Answer("/ca.crl", ScriptedAnswer(200, BytesToString(der)));
    server_.Answer("/ca.pem", ScriptedAnswer(200, CrlPem(der)));
    // An HTML page at a CRL location is no CRL in either form, so it brings none.
    server_.Answer("/page", ScriptedAnswer(200, "<html><body>CRL</body></html>", {{"Content-Type", "text/html"}}));
    // A good CRL followed by kMaxCrlSize zero bytes passes the size bound, so it is dropped even
    // though it starts with a valid CRL.
    server_.Answer("/huge.crl", ScriptedAnswer(200, BytesToString(der) + std::string(kMaxCrlSize, '\0')));
    const test::RefusingPort refusing;
    const struct {
        std::string location;
        bool found;
    } cases[]{
        {server_.Url("/ca.crl"), true},
        {server_.Url("/ca.pem"), true},
        {server_.Url("/page"), false},
        {server_.Url("/missing.crl"), false},
        {server_.Url("/huge.crl"), false},
        {"http://127.0.0.1:" + std::to_string(refusing.Port()) + "/ca.crl", false},
        {"ldap://127.0.0.1:" + std::to_string(server_.Port()) + "/cn=ca", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        const test::TestIdentity leaf = LeafAt(c.location);
        const std::vector<X509CrlPtr> crls = FetchDistributionPointCRLs(leaf.certificate.get(), nullptr);
        // Asserted, so a wrong count ends the case before crls[0] is read.
        ASSERT_EQ(crls.size(), c.found ? 1u : 0u);
        if (c.found) {
            EXPECT_EQ(
                X509_NAME_cmp(X509_CRL_get_issuer(crls[0].get()), X509_get_subject_name(pki_.Ca().certificate.get())),
                0);
        }
    }
    // The ldap: location names the server's own port, yet no request reached the server for it, so
    // the HTTP retriever turns it down before connecting.
    for (const test::RecordedRequest& request : server_.Requests()) {
        EXPECT_NE(request.Path, "/cn=ca") << "an LDAP location is not the HTTP retriever's";
    }
    EXPECT_TRUE(environment_.Ui().MsgDialogs.empty()) << "CRL downloads are silent";

    const THTTPCRLRetrieverFactory& factory = *dm_.CRLRetrieverFactory;
    // The scheme is matched without regard to case, but only a URI-kind name is accepted, even for
    // an http URL.
    EXPECT_TRUE(factory.AcceptsLocation(GEN_URI, "HTTPS://CRL.EXAMPLE/CA.CRL"));
    EXPECT_FALSE(factory.AcceptsLocation(GEN_DNS, "http://crl.example/ca.crl"));
}

// A distribution point whose server says nothing, or trickles, holds the certificate check only until the
// download's low-speed limit (made one second here): no CRL, and the check goes on.
TEST_F(DataModuleCrlTest, ASilentOrTricklingDistributionPointEndsWithoutACrl) {
    server_.Answer("/silent.crl", ScriptedAnswer::Delayed(std::chrono::seconds(30), BytesToString(pki_.IssueCrl({}))));
    server_.Answer("/trickle.crl",
                   ScriptedAnswer::Trickled(std::chrono::milliseconds(200), BytesToString(pki_.IssueCrl({}))));
    // With a bound of five seconds, well under the 30 s silence, the test passes only if the limit
    // ends each download.
    dm_.DownloadLowSpeed = {1024, 1};
    for (const char* path : {"/silent.crl", "/trickle.crl"}) {
        SCOPED_TRACE(path);
        const test::TestIdentity leaf = LeafAt(server_.Url(path));
        const auto started = std::chrono::steady_clock::now();
        EXPECT_TRUE(FetchDistributionPointCRLs(leaf.certificate.get(), nullptr).empty());
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    }
    EXPECT_NE(environment_.ProgramLog().find("Operation too slow"), std::string::npos);
}

TEST_F(DataModuleCrlTest, ChainValidationRevokesTheLeafThroughTheFetchedCrl) {
    const std::string location = server_.Url("/ca.crl");
    const test::TestIdentity revoked = LeafAt(location);
    const test::TestIdentity valid = LeafAt(location);
    server_.Answer("/ca.crl", ScriptedAnswer(200, BytesToString(pki_.IssueCrl({&revoked}))));
    // The store trusts only the test CA and requires a CRL for the leaf; UseCRLRetrievers lets
    // verification fetch one through the registered retrievers.
    const X509StorePtr store(X509_STORE_new());
    X509_STORE_add_cert(store.get(), pki_.Ca().certificate.get());
    X509_STORE_set_flags(store.get(), X509_V_FLAG_CRL_CHECK);
    UseCRLRetrievers(store.get());

    const auto verify = [&](const test::TestIdentity& leaf) {
        const std::unique_ptr<X509_STORE_CTX, OpenSslDeleter<X509_STORE_CTX_free>> context(X509_STORE_CTX_new());
        X509_STORE_CTX_init(context.get(), store.get(), leaf.certificate.get(), nullptr);
        const int result = X509_verify_cert(context.get());
        // X509_verify_cert gives 1 on success; otherwise the context holds the reason, here the
        // revocation.
        return result == 1 ? X509_V_OK : X509_STORE_CTX_get_error(context.get());
    };
    EXPECT_EQ(verify(revoked), X509_V_ERR_CERT_REVOKED);
    EXPECT_EQ(verify(valid), X509_V_OK);
    EXPECT_FALSE(server_.Requests().empty());
}

TEST(CrlManagerTest, ADataModuleThatGoesLeavesNoRetrieverBehind) {
    LoopbackServer server;
    const test::TestPki pki;
    server.Answer("/ca.crl", ScriptedAnswer(200, BytesToString(pki.IssueCrl({}))));
    test::TestCertificateOptions options;
    options.crlDistributionPoint = "URI:" + server.Url("/ca.crl");
    const test::TestIdentity leaf = pki.Issue(options);
    {
        test::SessionEnvironment environment;
        GetTDM(environment.Session());
        EXPECT_EQ(FetchDistributionPointCRLs(leaf.certificate.get(), nullptr).size(), 1u);
    }
    EXPECT_TRUE(FetchDistributionPointCRLs(leaf.certificate.get(), nullptr).empty());
}

// A factory that brings no CRL and says on the standard error that it was asked.
class TellingCrlFactory : public TCRLRetrieverFactory {
public:
    bool AcceptsLocation(int /*nameKind*/, std::string_view /*location*/) const override {
        std::fputs("the manager asked its factory\n", stderr);
        return false;
    }
    // Refusing every location and making no retriever, it never brings a CRL; its line on standard
    // error is the only sign it was asked.
    std::unique_ptr<TCRLRetriever> NewRetriever() const override { return nullptr; }
};

// A host may keep its session in a static. Made before the CRL manager's first use (CTest runs the test in a
// process of its own), it goes at exit after the statics made later, and its data module unregisters then: the
// manager is still in service for it and for a certificate checked even then, and the program ends normally.
TEST(CrlManagerTest, ASessionThatAHostKeepsInAStaticEndsWithTheProgram) {
    const test::TestPki pki;
    test::TestCertificateOptions options;
    options.crlDistributionPoint = "URI:http://crl.example/ca.crl";
    const test::TestIdentity leaf = pki.Issue(options);
    // The block runs in a child process, and the test requires exit code 0 and the factory's line
    // on standard error.
    EXPECT_EXIT(
        {
            struct Host {
                std::shared_ptr<TQoMemorySession> session;
                TellingCrlFactory factory;
                X509* certificate = nullptr;
                // The session goes first, and its data module unregisters. Then a certificate is
                // checked, which must still reach the manager and ask this factory. Only then is
                // the factory removed.
                ~Host() {
                    session.reset();
                    FetchDistributionPointCRLs(certificate, nullptr);
                    UnregisterCRLRetrieverFactory(&factory);
                }
            };
            static Host host;
            host.certificate = leaf.certificate.get();
            RegisterDataModule();
            host.session = TQoMemorySession::Create();
            GetTDM(*host.session);
            RegisterCRLRetrieverFactory(&host.factory);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "the manager asked its factory");
}

} // namespace
} // namespace qo
