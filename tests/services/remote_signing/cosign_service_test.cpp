/*
 * Tests for the CoSign remote signing service against a fake SOAP server reached over TLS through
 * a test CA. The fixture replaces the credentials prompt with a lambda that records which fields
 * were asked and answers with a fixed user and password, plus an OTP when one is asked. The tests
 * check certificate loading, the content of sign requests, masking in the program log, and how a
 * fault or an unreachable server is reported. Each Service call rewrites Services.ini and rebuilds
 * the registry, so every case gets a new service object.
 */
#include "services/remote_signing/cosign_service.h"

#include "common/base64_codec.h"
#include "common/openssl_handles.h"
#include "common/qo_exception.h"
#include "devices/cards/certificate_store.h"
#include "services/catalogue/service_type_table.h"
#include "services/registry/service_links.h"
#include "services/registry/service_registry.h"
#include "support/fake_cosign_service.h"
#include "support/file_fixtures.h"
#include "support/loopback_server.h"
#include "support/session_environment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <pugixml.hpp>

namespace qo {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Returns the 32-byte SHA-256 of the data; the size out-parameter is not needed because the length
// is fixed.
std::string Sha256(const std::string& data) {
    std::string hash(32, '\0');
    EVP_Digest(data.data(), data.size(), reinterpret_cast<unsigned char*>(hash.data()), nullptr, EVP_sha256(), nullptr);
    return hash;
}

// Verifies over the data itself with the certificate's public key, so true means the signature
// covers a SHA-256 digest of exactly this data.
bool VerifiesAsSha256(const test::TestIdentity& identity, const std::string& data, const std::string& signature) {
    EvpMdCtxPtr context(EVP_MD_CTX_new());
    return EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr,
                                X509_get0_pubkey(identity.certificate.get())) == 1 &&
           EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
}

class CoSignServiceTest : public testing::Test {
protected:
    // The CA is trusted first so that TLS connections to the fake accept its certificate. The
    // lambda captures this, so the destructor clears the hook before the fixture is gone.
    CoSignServiceTest() {
        tls_.TrustTestCa();
        ServiceLinks().AskRemoteServiceCredentials = [this](TQoMemorySession*, const TQOHSMCredentialsUI& ui,
                                                            TQOHSMCredentials& credentials) {
            asked_.push_back(ui.Fields);
            credentials.User = "mrossi";
            credentials.Password = "pw-cosign-77";
            if (ui.Fields & cfOtp) {
                credentials.Otp = "918273";
            }
            return true;
        };
    }
    ~CoSignServiceTest() override { ServiceLinks().AskRemoteServiceCredentials = nullptr; }

    // Extra keys are appended as further lines of the [CoSign] section, such as LogActive=1.
    std::shared_ptr<TQOServiceCoSign> Service(const std::string& id, const std::string& url,
                                              const std::string& keys = {}) {
        test::WriteFileBytes(environment_.Settings().ProgramFolder() + "Services.ini",
                             "[CoSign]\nId=" + id + "\nUrl=" + url + "\n" + keys);
        services_ = std::make_unique<TQOServices>(&environment_.Session(), skIniFile, ServiceTypeTable());
        return std::dynamic_pointer_cast<TQOServiceCoSign>(services_->FindService("CoSign"));
    }
    // Expects exactly one dialog since the last clear and returns its text, or an empty string
    // after recording the count failure; clearing lets the next call count from zero.
    std::string OnlyBoxText() {
        const auto& boxes = environment_.Ui().MsgDialogs;
        EXPECT_EQ(boxes.size(), 1u);
        const std::string text = boxes.empty() ? std::string() : boxes.back().Text;
        environment_.Ui().MsgDialogs.clear();
        return text;
    }

    test::SessionEnvironment environment_;
    test::TestTlsIdentities tls_;
    // Declared after tls_ because members are built in declaration order and the fake needs
    // tls_.Server.
    test::FakeCoSign fake_{tls_.Server};
    std::unique_ptr<TQOServices> services_;
    std::vector<TQOHSMCredentialFields> asked_;
};

TEST_F(CoSignServiceTest, EveryCertificateIsLoadedInTheOrderReceived) {
    std::vector<test::TestIdentity> holders;
    for (const char* name : {"Uno", "Due", "Tre"}) {
        test::TestCertificateOptions options;
        options.commonName = name;
        holders.push_back(tls_.Pki.Issue(options));
    }
    // Cases of 0, 1 and 3 certificates; a load that receives none still succeeds and marks the
    // certificates as loaded.
    for (const std::size_t count : {0u, 1u, 3u}) {
        fake_.Certificates.clear();
        for (std::size_t i = 0; i < count; ++i) {
            fake_.Certificates.push_back(BytesToString(holders[i].CertificateDer()));
        }
        const auto service = Service("it.ferrovent.cosign", fake_.Url());
        TQOMemoryCertificateStore store;
        // The store starts out holding the server certificate, so the count check shows that a
        // load leaves only the certificates received.
        store.Add(TX509Certificate(X509Ptr(X509_dup(tls_.Server.certificate.get()))), false);
        ASSERT_TRUE(service->LoadCertificates(store)) << count;
        ASSERT_EQ(store.Count(), count);
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(store.Certificate(i).SaveToDer(), holders[i].CertificateDer());
        }
        EXPECT_TRUE(service->CertificatesLoaded());
    }
    // Each load asked user and password only, and the request went with the provider's empty action.
    EXPECT_EQ(asked_, std::vector<TQOHSMCredentialFields>(3, cfPassword));
    EXPECT_EQ(fake_.Requests().back().Header("SOAPAction"), "\"\"");
    EXPECT_TRUE(environment_.Ui().MsgDialogs.empty());
}

// Each request must carry SHA256 as the digest type, the certificate as Base64 DER, and a cred
// element holding the answered OTP, password and user.
TEST_F(CoSignServiceTest, SignaturesCarryTheCertificateAndSha256AndVerify) {
    const test::TestIdentity holder = tls_.Pki.Issue({});
    fake_.Certificates = {BytesToString(holder.CertificateDer())};
    fake_.Signer = &holder;
    const auto service = Service("com.orvanta.ca.cosign", fake_.Url(), "LogActive=1\n");
    TQOMemoryCertificateStore store;
    ASSERT_TRUE(service->LoadCertificates(store));
    // The chosen certificate is the one the requests send as X509certificate.
    service->SetSigningCertificate(store.Certificate(0));

    for (const std::string data : {"primo documento", "secondo documento"}) {
        std::string signature;
        ASSERT_TRUE(service->SignHash(Sha256(data), signature));
        EXPECT_TRUE(VerifiesAsSha256(holder, data, signature)) << data;
        const std::string body = fake_.Requests().back().Body;
        EXPECT_THAT(body, HasSubstr("<digestType xmlns=\"\">SHA256</digestType>"));
        EXPECT_THAT(body,
                    HasSubstr("<X509certificate xmlns=\"\">" +
                              Base64EncodeText(BytesToString(holder.CertificateDer()), false) + "</X509certificate>"));
        EXPECT_THAT(body, HasSubstr("<cred xmlns=\"\"><clientCertificateAuth xsi:nil=\"true\"/>"
                                    "<extAuth>918273</extAuth><password>pw-cosign-77</password>"
                                    "<userid>mrossi</userid></cred>"));
    }
    // User and password to load; then the OTP, once for each signature.
    const std::vector<TQOHSMCredentialFields> expected = {cfPassword, cfPassword | cfOtp, cfPassword | cfOtp};
    EXPECT_EQ(asked_, expected);
    EXPECT_TRUE(environment_.Ui().MsgDialogs.empty());

    // With LogActive=1 the log records the signPKCS1 request, but the OTP appears only masked and
    // the password not at all.
    const std::string log = environment_.ProgramLog();
    EXPECT_THAT(log, HasSubstr("signPKCS1"));
    EXPECT_THAT(log, HasSubstr("<extAuth>********</extAuth>"));
    EXPECT_THAT(log, Not(HasSubstr("918273")));
    EXPECT_THAT(log, Not(HasSubstr("pw-cosign-77")));
}

// A SOAP fault from the fake and a port that refuses connections must behave alike. The load
// returns false with one dialog that starts with the prefix, followed by the fault text when there
// is one, and CertificatesLoaded is still true. A later SignHash throws and shows its own single
// dialog.
TEST_F(CoSignServiceTest, AFaultOrADeadServiceIsOneErrorAndNoSignature) {
    const test::TestIdentity holder = tls_.Pki.Issue({});
    const std::string prefix = "Impossibile accedere al servizio di firma remota: ";
    fake_.FaultText = "utente bloccato";
    // Gives a local port where connections are refused, making the second case an unreachable
    // service.
    test::RefusingPort refusing;
    const std::pair<std::string, std::string> cases[] = {
        {fake_.Url(), prefix + "utente bloccato"},
        {"https://127.0.0.1:" + std::to_string(refusing.Port()) + "/cosign", prefix},
    };
    for (const auto& [url, text] : cases) {
        const auto service = Service("it.ferrovent.cosign", url);
        TQOMemoryCertificateStore store;
        EXPECT_FALSE(service->LoadCertificates(store)) << url;
        EXPECT_THAT(OnlyBoxText(), StartsWith(text));
        EXPECT_TRUE(service->CertificatesLoaded());

        service->SetSigningCertificate(TX509Certificate(X509Ptr(X509_dup(holder.certificate.get()))));
        std::string signature = "unchanged";
        // SignHash reports failure by throwing rather than by returning false, and the exception
        // must be marked as already reported because the dialog was shown.
        try {
            service->SignHash(Sha256("d"), signature);
            ADD_FAILURE() << "a failed signature must raise";
        } catch (const QOException& failure) {
            EXPECT_TRUE(failure.AlreadyReported());
        }
        EXPECT_THAT(OnlyBoxText(), StartsWith(text));
        // A failed signature leaves the output string as it was.
        EXPECT_EQ(signature, "unchanged");
    }
    // No signing certificate chosen: the same error, and no call.
    const std::size_t calls = fake_.Requests().size();
    const auto service = Service("it.ferrovent.cosign", fake_.Url());
    std::string signature;
    // Sign, unlike SignHash, returns false instead of throwing.
    EXPECT_FALSE(service->Sign(Sha256("d"), signature));
    EXPECT_THAT(OnlyBoxText(), StartsWith(prefix));
    EXPECT_EQ(fake_.Requests().size(), calls);
}

} // namespace
} // namespace qo
