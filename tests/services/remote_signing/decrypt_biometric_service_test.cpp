/*
 * Tests the biometric-data decryption service against a loopback SOAP server that really decrypts
 * with a test holder's private key. The fixture writes a Services.ini section that points at that
 * server, builds a service registry from it, and installs a credentials callback that records
 * every prompt and answers a fixed user and password, or a cancel. Each test encrypts a known
 * plaintext as CMS or as raw RSA PKCS#1 and runs it through the service's stream methods. It then
 * checks the destination stream, the SOAP body the server recorded, the prompts asked and the
 * program log. The callback lives in the shared ServiceLinks(), so the fixture destructor clears
 * it.
 */
#include "services/remote_signing/decrypt_biometric_service.h"

#include "common/base64_codec.h"
#include "common/openssl_handles.h"
#include "services/catalogue/service_type_table.h"
#include "services/registry/service_links.h"
#include "services/registry/service_registry.h"
#include "services/transport/soap_fault.h"
#include "support/file_fixtures.h"
#include "support/loopback_server.h"
#include "support/session_environment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <pugixml.hpp>
#include <sstream>

namespace qo {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The SOAP 1.1 envelope that the fake puts around every answer; fault and response bodies are
// concatenated between this start and kEnvelopeEnd.
constexpr char kEnvelopeStart[] = "<?xml version='1.0' encoding='UTF-8'?><S:Envelope "
                                  "xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body>";
constexpr char kEnvelopeEnd[] = "</S:Body></S:Envelope>";

// Copies exactly size bytes, so zero bytes inside DER or ciphertext survive, which a C-string
// constructor would cut off.
std::string Bytes(const unsigned char* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// A CMS enveloped message for the holder's certificate.
std::string EncryptCms(const test::TestIdentity& holder, const std::string& plain) {
    // The stack only borrows the holder's certificate: sk_X509_free releases the stack and not its
    // elements, so the identity still owns the certificate afterwards.
    STACK_OF(X509)* recipients = sk_X509_new_null();
    sk_X509_push(recipients, holder.certificate.get());
    BioPtr input = MemoryBio(plain.data(), plain.size());
    CMS_ContentInfo* cms = CMS_encrypt(recipients, input.get(), EVP_aes_256_cbc(), CMS_BINARY);
    sk_X509_free(recipients);
    unsigned char* der = nullptr;
    // With der null, i2d allocates the output buffer itself; the bytes are copied into a string
    // before OPENSSL_free releases it.
    const int size = i2d_CMS_ContentInfo(cms, &der);
    std::string bytes = Bytes(der, static_cast<std::size_t>(size));
    OPENSSL_free(der);
    CMS_ContentInfo_free(cms);
    return bytes;
}

// RSA PKCS#1 v1.5 encryption under the holder's public key (decrypt = false), or its decryption.
std::string RsaPkcs1(EVP_PKEY* key, const std::string& input, bool decrypt) {
    EvpPkeyCtxPtr context(EVP_PKEY_CTX_new(key, nullptr));
    const auto* data = reinterpret_cast<const unsigned char*>(input.data());
    std::size_t size = 0;
    // If either the init or the padding choice fails, the result is an empty string, so a test
    // comparing it with the plaintext fails visibly rather than crashing.
    if ((decrypt ? EVP_PKEY_decrypt_init(context.get()) : EVP_PKEY_encrypt_init(context.get())) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1) {
        return {};
    }
    const auto run = decrypt ? EVP_PKEY_decrypt : EVP_PKEY_encrypt;
    // This first call passes a null output, so it only stores the largest possible output length
    // in size; the second call writes the bytes and replaces size with the real length.
    run(context.get(), nullptr, &size, data, input.size());
    std::string output(size, '\0');
    if (run(context.get(), reinterpret_cast<unsigned char*>(output.data()), &size, data, input.size()) != 1) {
        return {};
    }
    // Decryption output is shorter than the modulus-sized bound from the first call, so the string
    // is cut down to what was actually written.
    output.resize(size);
    return output;
}

// The maker's decryption service as literal XML: it decrypts with the holder's key for real, or answers a
// fault.
class FakeDecryptionService {
public:
    // holder_ is kept as a reference, so the holder must outlive the fake; in the fixture holder_
    // is declared before fake_ and is therefore built first.
    FakeDecryptionService(const test::TestIdentity& tls, const test::TestIdentity& holder)
        : holder_(holder), server_(tls) {
        // The handler captures this; server_ is a member, so it is destroyed together with the
        // object the lambda points to.
        server_.AnswerWith([this](const test::RecordedRequest& request) { return Answer(request); });
    }
    std::string Url() const { return server_.Url("/decrypt"); }
    std::vector<test::RecordedRequest> Requests() const { return server_.Requests(); }
    // When non-empty, every request gets a 500 SOAP fault with this text as faultstring; when
    // empty, the fake decrypts for real.
    std::string FaultText;

private:
    test::ScriptedAnswer Answer(const test::RecordedRequest& request) const {
        if (!FaultText.empty()) {
            return {500, std::string(kEnvelopeStart) + "<S:Fault><faultcode>S:Server</faultcode><faultstring>" +
                             FaultText + "</faultstring></S:Fault>" + kEnvelopeEnd};
        }
        pugi::xml_document document;
        document.load_string(request.Body.c_str());
        // Envelope, then Body, then its first child, which is the operation element. For
        // "m:decryptCMS", find returns 1 and substr(2) gives "decryptCMS". For a name with no
        // colon, npos + 1 wraps to 0 and the whole name is kept.
        const pugi::xml_node operation = document.document_element().first_child().first_child();
        const std::string name = operation.name();
        const std::string local = name.substr(name.find(':') + 1);
        std::string plain;
        if (local == "decryptCMS") {
            // Invalid base64 becomes an empty DER; d2i then returns null, plain stays empty, and
            // the answer still carries an empty return.
            const std::string der = Base64DecodeText(operation.child("cmsBuffer").text().get()).value_or("");
            BioPtr input = MemoryBio(der.data(), der.size());
            CMS_ContentInfo* cms = d2i_CMS_bio(input.get(), nullptr);
            BioPtr output(BIO_new(BIO_s_mem()));
            if (cms && CMS_decrypt(cms, holder_.key.get(), holder_.certificate.get(), nullptr, output.get(),
                                   CMS_BINARY) == 1) {
                char* data = nullptr;
                // data points into the BIO's own buffer, so the bytes are copied into plain before
                // output is released at the end of the scope.
                const long size = BIO_get_mem_data(output.get(), &data);
                plain.assign(data, static_cast<std::size_t>(size));
            }
            CMS_ContentInfo_free(cms);
        } else if (local == "decryptRSA") {
            const std::string buffer = Base64DecodeText(operation.child("buffer").text().get()).value_or("");
            plain = RsaPkcs1(holder_.key.get(), buffer, true);
        }
        // Any operation other than the two handled ones is still answered 200, with an empty
        // plain. The response element is the request's local name plus "Response".
        return {200, std::string(kEnvelopeStart) + "<ns2:" + local +
                         "Response xmlns:ns2=\"" QOCA_RA_NAMESPACE "\"><return>" + Base64EncodeText(plain, false) +
                         "</return></ns2:" + local + "Response>" + kEnvelopeEnd};
    }

    const test::TestIdentity& holder_;
    test::LoopbackServer server_;
};

class DecryptBiometricDataTest : public testing::Test {
protected:
    DecryptBiometricDataTest() {
        tls_.TrustTestCa();
        // Each prompt is recorded with its UI description. The callback fills user and password
        // even on a cancel, and returns answer_: true accepts and false cancels.
        ServiceLinks().AskRemoteServiceCredentials = [this](TQoMemorySession*, const TQOHSMCredentialsUI& ui,
                                                            TQOHSMCredentials& credentials) {
            asked_.push_back(ui);
            credentials.User = "operatore";
            credentials.Password = "pw-decrypt-31";
            return answer_;
        };
    }
    ~DecryptBiometricDataTest() override { ServiceLinks().AskRemoteServiceCredentials = nullptr; }

    // The ini is rewritten and a fresh registry is built on every call. dynamic_pointer_cast
    // yields null if "Decrypt" resolves to another service type, which the test asserts against.
    std::shared_ptr<TQOServiceDecryptBiometricData> Service() {
        test::WriteFileBytes(environment_.Settings().ProgramFolder() + "Services.ini",
                             "[Decrypt]\nId=com.orvanta.ca.decrypt\nUrl=" + fake_.Url() + "\nLogActive=1\n");
        services_ = std::make_unique<TQOServices>(&environment_.Session(), skIniFile, ServiceTypeTable());
        return std::dynamic_pointer_cast<TQOServiceDecryptBiometricData>(services_->FindService("Decrypt"));
    }

    test::SessionEnvironment environment_;
    test::TestTlsIdentities tls_;
    // Declaration order matters: holder_ is issued from tls_.Pki, and fake_ needs both tls_.Server
    // and holder_, so both must already exist.
    test::TestIdentity holder_ = tls_.Pki.Issue({});
    FakeDecryptionService fake_{tls_.Server, holder_};
    std::unique_ptr<TQOServices> services_;
    std::vector<TQOHSMCredentialsUI> asked_;
    bool answer_ = true;
};

TEST_F(DecryptBiometricDataTest, TheWholeSourceComesBackPlainAtTheDestinationsPosition) {
    const std::string plain = "tratto biometrico: x=12 y=40 p=0.7";
    const auto service = Service();
    ASSERT_TRUE(service);
    struct Case {
        const char* operation;
        bool (TQOServiceDecryptBiometricData::*decrypt)(std::istream&, std::ostream&);
        std::string encrypted;
    };
    const Case cases[] = {
        {"decryptCMS", &TQOServiceDecryptBiometricData::DecryptCMS, EncryptCms(holder_, plain)},
        {"decryptRSA", &TQOServiceDecryptBiometricData::DecryptRSA,
         RsaPkcs1(X509_get0_pubkey(holder_.certificate.get()), plain, false)},
    };
    for (const Case& c : cases) {
        std::stringstream source(c.encrypted);
        // The source's read position is at its end, and the destination's write position is after
        // its existing header.
        source.seekg(0, std::ios::end);
        std::stringstream destination("intestazione|");
        destination.seekp(0, std::ios::end);
        // The expectation below requires the service to decrypt the whole source despite its read
        // position, and to append after the header rather than overwrite it.
        ASSERT_TRUE(((*service).*(c.decrypt))(source, destination)) << c.operation;
        EXPECT_EQ(destination.str(), "intestazione|" + plain) << c.operation;
        const std::string body = fake_.Requests().back().Body;
        // The registration service's request form: the operation prefixed, its children in no namespace.
        EXPECT_THAT(body,
                    HasSubstr(std::string("<m:") + c.operation + " xmlns:m=\"" QOCA_RA_NAMESPACE "\"><credentials>"));
        EXPECT_THAT(body, HasSubstr("<idOtp>0</idOtp>"));
        EXPECT_THAT(body, HasSubstr("<username>operatore</username>"));
        EXPECT_THAT(body, Not(HasSubstr("<otp>")));
        EXPECT_THAT(body, Not(HasSubstr("securityCode")));
    }
    // Asked once, user and password under the dialog's own labels.
    ASSERT_EQ(asked_.size(), 1u);
    // One prompt for two decryptions shows the service keeps the accepted credentials between
    // calls. cfPassword is the field set the service asks for.
    EXPECT_EQ(asked_[0].Fields, cfPassword);
    EXPECT_TRUE(asked_[0].UserCaption.empty() && asked_[0].PasswordCaption.empty() && asked_[0].OtpCaption.empty());

    const std::string log = environment_.ProgramLog();
    EXPECT_THAT(log, HasSubstr("decryptRSA"));
    // The base64 plaintext travels in the response body, so its absence shows responses are not
    // logged verbatim, while the operation name is logged.
    EXPECT_THAT(log, Not(HasSubstr(Base64EncodeText(plain, false))));
    EXPECT_THAT(log, Not(HasSubstr("tratto biometrico")));
    EXPECT_THAT(log, Not(HasSubstr("pw-decrypt-31")));
    EXPECT_TRUE(environment_.Ui().MsgDialogs.empty());
}

TEST_F(DecryptBiometricDataTest, ACancelLeavesTheDestinationAndAFaultRaisesItsText) {
    const auto service = Service();
    answer_ = false;
    std::stringstream source("cifrato");
    std::stringstream destination("invariato");
    // After a cancel, both methods return false before any request is sent, and the destination
    // keeps its text.
    EXPECT_FALSE(service->DecryptCMS(source, destination));
    EXPECT_FALSE(service->DecryptRSA(source, destination));
    EXPECT_EQ(destination.str(), "invariato");
    EXPECT_TRUE(fake_.Requests().empty());

    answer_ = true;
    fake_.FaultText = "chiave non disponibile";
    // With a fault configured, the SOAP fault is not turned into false: DecryptCMS throws
    // SoapFault carrying the faultstring, shows no dialog, and leaves the destination untouched.
    try {
        service->DecryptCMS(source, destination);
        FAIL() << "the fault must reach the caller";
    } catch (const SoapFault& fault) {
        EXPECT_EQ(fault.FaultString(), "chiave non disponibile");
    }
    EXPECT_EQ(destination.str(), "invariato");
    EXPECT_TRUE(environment_.Ui().MsgDialogs.empty());
}

} // namespace
} // namespace qo
