/*
 * Exercises the data module's CMS signing and certificate selection from end to end, with keys on
 * a PKCS#11 token, remote signing services reached over HTTPS loopback fakes or a test plug-in,
 * PKCS#12 and PEM files, and certificates registered with the installation. Each test builds a
 * session environment and steers TDM through session parameters, setting options, UI answers or
 * registry values. It then calls SignCms or GetCertificate and checks the DER result with OpenSSL,
 * either in process through CMS_verify or by running the openssl command on files in a temporary
 * folder. Small helpers parse the DER, verify it against a CA, pick a signer and read its signed
 * or unsigned attributes. Failures are told apart as a false return with a dialog, a QOException
 * that is or is not already reported, and an output stream that stays empty.
 */
#include "app/data_module.h"

#include "common/base64_codec.h"
#include "common/installation_values.h"
#include "common/plugin_loader.h"
#include "common/qo_exception.h"
#include "common/start_up_values.h"
#include "common/text_utils.h"
#include "core/messages/message_layer.h"
#include "core/session/params.h"
#include "core/session/session.h"
#include "core/settings/setting_options.h"
#include "devices/cards/certificate_store.h"
#include "devices/cards/device_service_links.h"
#include "devices/cards/pkcs11/pkcs11_module.h"
#include "devices/cards/pkcs11/token_key.h"
#include "devices/cards/pkcs11/token_writing.h"
#include "platform/registry_hive.h"
#include "services/catalogue/service_registry_module.h"
#include "services/registry/service_registry.h"
#include "services/remote_signing/remote_credentials.h"
#include "services/timestamps/tsp_client.h"
#include "support/fake_cosign_service.h"
#include "support/fake_signing_service.h"
#include "support/fake_tsa.h"
#include "support/file_fixtures.h"
#include "support/loopback_server.h"
#include "support/middleware_token.h"
#include "support/plugin/dadiz_plugin.h"
#include "support/session_environment.h"
#include "support/softhsm.h"
#include "support/temp_environment.h"
#include "support/test_pki.h"
#include "support/token_content.h"

#include <gtest/gtest.h>

#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>

namespace qo {
namespace {

using test::LoggedInTestToken;

// Decodes DER bytes into a CMS ContentInfo owned by the smart pointer. Malformed input makes d2i
// return null, so every caller asserts on the result before using it. d2i advances only the local
// cursor, so der itself is untouched.
CmsContentInfoPtr ParseCms(const std::string& der) {
    auto bytes = reinterpret_cast<const unsigned char*>(der.data());
    return CmsContentInfoPtr(d2i_CMS_ContentInfo(nullptr, &bytes, static_cast<long>(der.size())));
}

// Verifies every signer against the CA and answers the encapsulated content; nullopt when it does not verify.
std::optional<std::string> VerifiedContent(CMS_ContentInfo* message, const test::TestIdentity& ca) {
    // The store trusts only the given CA, and CMS_verify builds each signer's chain from it and
    // from the certificates the message carries, because no extra certificates are passed.
    const X509StorePtr trusted(X509_STORE_new());
    X509_STORE_add_cert(trusted.get(), ca.certificate.get());
    const BioPtr content(BIO_new(BIO_s_mem()));
    // CMS_BINARY keeps the content bytes exactly as they are, with no text canonicalisation, so
    // the returned content can be compared byte for byte. With no detached content passed, the
    // content must be encapsulated for verification to succeed.
    if (CMS_verify(message, nullptr, trusted.get(), nullptr, content.get(), CMS_BINARY) != 1) {
        return std::nullopt;
    }
    // The memory BIO now holds the encapsulated content that CMS_verify wrote while checking every
    // signer.
    return MemoryBioBytes(content.get());
}

// An index past the number of signers yields null from the stack accessor, so callers use only
// indexes the test has already established.
CMS_SignerInfo* SignerAt(CMS_ContentInfo* message, int index) {
    return sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(message), index);
}

std::tm SigningTimeOf(CMS_SignerInfo* signer) {
    // -3 makes OpenSSL return null when the attribute appears more than once or holds more than
    // one value. The UTCTime type argument also makes it return null for any other encoding of the
    // signing time.
    const auto* time = static_cast<const ASN1_TIME*>(
        CMS_signed_get0_data_by_OBJ(signer, OBJ_nid2obj(NID_pkcs9_signingTime), -3, V_ASN1_UTCTIME));
    std::tm decoded{};
    // A missing or undecodable attribute fails the test but still returns the zeroed tm, so the
    // caller's field checks fail as well instead of reading uninitialised fields.
    EXPECT_TRUE(time && ASN1_TIME_to_tm(time, &decoded) == 1);
    return decoded;
}

// Returns the 32 raw digest bytes rather than hex, so the result can be searched for inside DER
// encodings.
std::string Sha256(const std::string& data) {
    unsigned char digest[32];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

// Passing a null buffer makes i2d_X509 allocate one, which the smart pointer frees after the bytes
// are copied into the string.
std::string DerOf(X509* certificate) {
    unsigned char* der = nullptr;
    const int size = i2d_X509(certificate, &der);
    const OpenSslMemoryPtr<unsigned char> owned(der);
    return std::string(reinterpret_cast<const char*>(der), static_cast<std::size_t>(size));
}

// A certificate of the test PKI for a key pair the token made, carrying the token-backed key.
class DataModuleSigningTest : public testing::Test {
protected:
    // Generates an RSA key pair that stays on the token, reads back its public half, has the test
    // PKI certify that half, and wraps the certificate with a token-backed key as the default
    // signer. The order matters: options.subjectKey points at publicKey_, so the key must be read
    // before Issue, and holder_ must exist before TokenSigner runs. The 1024-bit modulus keeps key
    // generation on the software token short.
    DataModuleSigningTest() {
        Pkcs11Template publicTemplate;
        Pkcs11Template privateTemplate;
        // CKA_TOKEN makes both objects persistent on the token. The private key is flagged private
        // and signing-capable, so it can be used only within the logged-in session the fixture
        // holds.
        publicTemplate.SetBool(CKA_TOKEN, true)
            .SetUlong(CKA_MODULUS_BITS, 1024)
            .SetBytes(CKA_PUBLIC_EXPONENT, std::string("\x01\x00\x01", 3));
        privateTemplate.SetBool(CKA_TOKEN, true).SetBool(CKA_PRIVATE, true).SetBool(CKA_SIGN, true);
        const TokenKeyPair pair = GenerateRsaKeyPairOnToken(token_.Session(), publicTemplate, privateTemplate);
        privateKey_ = pair.PrivateKey;
        publicKey_ = ReadTokenRsaPublicKey(token_.Session(), pair.PublicKey);
        test::TestCertificateOptions options;
        options.commonName = "Mario Rossi";
        options.keyUsage = "critical,nonRepudiation";
        options.subjectKey = publicKey_.get();
        holder_ = pki_.Issue(options);
        signer_ = TokenSigner();
    }

    // X509Ptr takes ownership and frees on destruction, so the reference count is raised first;
    // without that, holder_ and the returned signer would both free the one certificate. The pin
    // goes to MakeTokenSigningKey, and the fixture's default signer passes none.
    TX509Certificate TokenSigner(const std::string& pin = {}) {
        X509_up_ref(holder_.certificate.get());
        return TX509Certificate(X509Ptr(holder_.certificate.get()),
                                MakeTokenSigningKey(token_.Session(), privateKey_, publicKey_.get(), pin));
    }

    // Signs the input with the token's certificate; the DER written, empty when nothing was.
    std::string Sign(const std::string& input, TCmsInputMode mode = TCmsInputMode::CoSignSignedMessage,
                     const TX509Certificate* signer = nullptr, bool withTimestamp = false) {
        // The error state is reset before each signature so that a message reported by an earlier
        // call in the same test does not make this one fail.
        TDM& dataModule = GetTDM(environment_.Session());
        dataModule.ResetLastError();
        std::istringstream in(input);
        std::ostringstream out;
        // A null signer falls back to the fixture's token certificate. The success check is only
        // an EXPECT, so a failed call still returns whatever was written, normally nothing, and
        // the caller's ParseCms then gives null and its assertion stops the test.
        EXPECT_TRUE(dataModule.SignCms(out, in, withTimestamp, signer ? signer : &signer_, mode));
        return out.str();
    }

    // Declaration order makes environment_, token_ and pki_ exist before the constructor body uses
    // them to create the key and holder_.
    test::SessionEnvironment environment_;
    LoggedInTestToken token_;
    test::TestPki pki_;
    CK_OBJECT_HANDLE privateKey_ = 0;
    EvpPkeyPtr publicKey_;
    test::TestIdentity holder_;
    TX509Certificate signer_;
};

TEST_F(DataModuleSigningTest, TheTokenSignsAMessageThatOpenSslVerifiesWithItsAttributes) {
    // The custom signed data contains an embedded NUL, so its length of 10 is given explicitly.
    // The end of the test checks that the attribute keeps all ten bytes, the NUL included.
    environment_.Session().ParamsEx().SetValue("CMSCustomSignedData", std::string("dati\0firma", 10));
    const CmsContentInfoPtr message = ParseCms(Sign("challenge 42"));
    ASSERT_TRUE(message);
    EXPECT_EQ(VerifiedContent(message.get(), pki_.Ca()), "challenge 42");
    // Signing plain input encapsulates it as the ordinary data content type.
    EXPECT_EQ(OBJ_obj2nid(CMS_get0_eContentType(message.get())), NID_pkcs7_data);

    // CMS_get1_certs returns a new stack that X509StackPtr owns. Exactly one certificate is
    // expected, the signer's, with no chain certificates added.
    const X509StackPtr certificates(CMS_get1_certs(message.get()));
    ASSERT_EQ(sk_X509_num(certificates.get()), 1);
    EXPECT_EQ(X509_cmp(sk_X509_value(certificates.get(), 0), holder_.certificate.get()), 0);
    CMS_SignerInfo* signer = SignerAt(message.get(), 0);
    X509_ALGOR* digest = nullptr;
    // Only the digest algorithm is requested, and null is passed for the other outputs.
    CMS_SignerInfo_get0_algs(signer, nullptr, nullptr, &digest, nullptr);
    EXPECT_EQ(OBJ_obj2nid(digest->algorithm), NID_sha256);
    // A negative index means the SMIMECapabilities signed attribute is absent.
    EXPECT_LT(CMS_signed_get_attr_by_NID(signer, NID_SMIMECapabilities, -1), 0);

    // signing-certificate-v2 names the signer by the SHA-256 of its certificate (the default algorithm).
    const auto* essCertificate = static_cast<const ASN1_STRING*>(
        CMS_signed_get0_data_by_OBJ(signer, OBJ_nid2obj(NID_id_smime_aa_signingCertificateV2), -3, V_ASN1_SEQUENCE));
    // A SEQUENCE-typed value keeps its whole DER encoding in the string, so the attribute bytes
    // below are the complete ESSCertIDv2 structure.
    ASSERT_TRUE(essCertificate);
    const std::string attribute(reinterpret_cast<const char*>(ASN1_STRING_get0_data(essCertificate)),
                                static_cast<std::size_t>(ASN1_STRING_length(essCertificate)));
    // Searches the raw DER for the certificate's digest preceded by its octet-string header. A
    // match shows that the hash is encoded in the attribute without parsing the structure.
    EXPECT_NE(attribute.find("\x04\x20" + Sha256(DerOf(holder_.certificate.get()))), std::string::npos);

    // The custom attribute's type comes from a dotted OID string, and the flag value 1 makes
    // OBJ_txt2obj accept only the numeric form.
    const Asn1ObjectPtr customType(OBJ_txt2obj(std::string(kCustomSignedDataAttribute).c_str(), 1));
    const auto* custom = static_cast<const ASN1_OCTET_STRING*>(
        CMS_signed_get0_data_by_OBJ(signer, customType.get(), -3, V_ASN1_OCTET_STRING));
    ASSERT_TRUE(custom);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(custom)), ASN1_STRING_length(custom)),
              std::string("dati\0firma", 10));
}

TEST_F(DataModuleSigningTest, TheSigningTimeParameterIsLocalTimeAcrossDaylightSaving) {
    ::setenv("TZ", "Europe/Rome", 1);
    // Each case gives the parameter as day-month-year-hour-minute-second in local time, together
    // with the UTC hour expected in the signingTime attribute. The two days lie on either side of
    // the daylight-saving change, so the same local 10:20:30 becomes 09:20:30 UTC on the first day
    // and 08:20:30 UTC on the second.
    struct Case {
        const char* parameter;
        int day;
        int hourUtc;
    } const cases[]{
        {"28-03-2026-10-20-30", 28, 9}, // CET, UTC+1
        {"29-03-2026-10-20-30", 29, 8}, // CEST from 02:00 that day, UTC+2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameter);
        // The parameter is overwritten on each pass, so each signature uses only its own case's
        // time.
        environment_.Session().ParamsEx().SetValue("SigningTime", c.parameter);
        const CmsContentInfoPtr message = ParseCms(Sign("challenge"));
        ASSERT_TRUE(message);
        const std::tm time = SigningTimeOf(SignerAt(message.get(), 0));
        EXPECT_EQ(time.tm_mday, c.day);
        // tm_mon counts from zero, so 2 is the third month, the one in both parameters.
        EXPECT_EQ(time.tm_mon, 2);
        EXPECT_EQ(time.tm_hour, c.hourUtc);
        EXPECT_EQ(time.tm_min, 20);
        EXPECT_EQ(time.tm_sec, 30);
    }
}

TEST_F(DataModuleSigningTest, ASignedMessageIsCoSignedAndPlainContentIsEncapsulated) {
    // first is a complete signed message. Signing it again in the default co-sign mode adds a
    // second SignerInfo to that message instead of wrapping it in a new one.
    const std::string first = Sign("documento");
    const CmsContentInfoPtr twice = ParseCms(Sign(first));
    ASSERT_TRUE(twice);
    EXPECT_EQ(sk_CMS_SignerInfo_num(CMS_get0_SignerInfos(twice.get())), 2);
    EXPECT_EQ(VerifiedContent(twice.get(), pki_.Ca()), "documento") << "both signers verify over the content";
    const X509StackPtr certificates(CMS_get1_certs(twice.get()));
    EXPECT_EQ(sk_X509_num(certificates.get()), 1) << "the signer's certificate is carried once";

    // A signed message wrapped in Base64 is co-signed too.
    const CmsContentInfoPtr fromBase64 = ParseCms(Sign(Base64EncodeText(first, true)));
    ASSERT_TRUE(fromBase64);
    // Two signers again show that the Base64 text was decoded and co-signed rather than signed as
    // opaque text.
    EXPECT_EQ(sk_CMS_SignerInfo_num(CMS_get0_SignerInfos(fromBase64.get())), 2);

    // The renewal's challenge is signed as it stands, whatever it reads as.
    const CmsContentInfoPtr encapsulated = ParseCms(Sign(first, TCmsInputMode::PlainContent));
    ASSERT_TRUE(encapsulated);
    // PlainContent treats the DER of the first message as opaque bytes, so there is one new signer
    // and the verified content is that DER itself.
    EXPECT_EQ(sk_CMS_SignerInfo_num(CMS_get0_SignerInfos(encapsulated.get())), 1);
    EXPECT_EQ(VerifiedContent(encapsulated.get(), pki_.Ca()), first);
}

TEST_F(DataModuleSigningTest, AKeyThatAsksForThePinAtEveryUseSignsWithTheKeptPin) {
    // Sets the token shim so that the key asks for authentication at every use, with the user PIN
    // as the value given. The signer built next keeps that same PIN for the key.
    token_.Shim().Set("always_authenticate", LoggedInTestToken::kUserPin);
    const TX509Certificate withPin = TokenSigner(LoggedInTestToken::kUserPin);
    const CmsContentInfoPtr message = ParseCms(Sign("challenge", TCmsInputMode::PlainContent, &withPin));
    ASSERT_TRUE(message);
    EXPECT_EQ(VerifiedContent(message.get(), pki_.Ca()), "challenge");
    // A single context login shows that the kept PIN was presented once for the one signature.
    EXPECT_EQ(token_.Shim().ContextLoginCalls(), 1);

    // Without the PIN the token refuses the key's use, and nothing is written.
    TDM& dataModule = GetTDM(environment_.Session());
    std::istringstream input("challenge");
    std::ostringstream output;
    // signer_ was built without a PIN, so the key's use is refused and SignCms throws instead of
    // returning false.
    EXPECT_THROW(dataModule.SignCms(output, input, false, &signer_), QOException);
    EXPECT_TRUE(output.str().empty());
}

// The signer's time-stamp token and signature value of a message, written for the openssl command.
struct StampedSignature {
    // The DER ContentInfo of the time-stamp token, as the openssl ts command reads it with
    // -token_in.
    std::string token;
    // The raw signature value, which is the data the token's message imprint covers.
    std::string signature;
};

// Returns nullopt when the signer has no unsigned time-stamp attribute. The token is read as a
// SEQUENCE, so its string holds the full DER token and not only its contents.
std::optional<StampedSignature> StampOf(CMS_ContentInfo* message, int signerIndex) {
    CMS_SignerInfo* signer = SignerAt(message, signerIndex);
    const auto* token = static_cast<const ASN1_STRING*>(
        CMS_unsigned_get0_data_by_OBJ(signer, OBJ_nid2obj(NID_id_smime_aa_timeStampToken), -3, V_ASN1_SEQUENCE));
    if (!token) {
        return std::nullopt;
    }
    // The signer's own signature octets, written out so that the openssl ts command can hash them
    // as the stamped data.
    const ASN1_OCTET_STRING* signature = CMS_SignerInfo_get0_signature(signer);
    return StampedSignature{
        std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(token)), ASN1_STRING_length(token)),
        std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(signature)), ASN1_STRING_length(signature))};
}

// A signed and time-stamped message checked by the openssl command: the signature against the signers' CA,
// the time-stamp token over the signature value against the authority's CA.
void ExpectOpenSslVerifies(const std::string& der, const test::TestIdentity& signerCa, const test::TestIdentity& tsaCa,
                           const std::string& content) {
    // A temporary folder holds the files for the two external commands, and file() builds paths
    // inside it.
    const test::TempDir folder;
    const auto file = [&](const char* name) {
        return (folder.Path() / name).string();
    };
    const CmsContentInfoPtr message = ParseCms(der);
    ASSERT_TRUE(message);
    // Only the first signer's stamp is checked, since every message given here has just one
    // signer.
    const std::optional<StampedSignature> stamp = StampOf(message.get(), 0);
    ASSERT_TRUE(stamp) << "the signer carries a time-stamp";
    test::WriteFileBytes(file("message.der"), der);
    test::WriteFileBytes(file("signers.pem"), signerCa.CertificatePem());
    test::WriteFileBytes(file("tsa.pem"), tsaCa.CertificatePem());
    test::WriteFileBytes(file("token.der"), stamp->token);
    test::WriteFileBytes(file("signature.bin"), stamp->signature);
    // openssl cms -verify checks the signature and chain against the signers' CA and writes the
    // encapsulated content, which is compared next. -binary matches the CMS_BINARY used in
    // process.
    EXPECT_EQ(test::RunProgram({"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in", file("message.der"),
                                "-CAfile", file("signers.pem"), "-out", file("content.txt")}),
              0);
    EXPECT_EQ(test::ReadFileBytes(file("content.txt")), content);
    // openssl ts -verify hashes the signature bytes given with -data, compares them with the
    // token's message imprint, and checks the token's signer against the authority's CA.
    EXPECT_EQ(test::RunProgram({"openssl", "ts", "-verify", "-token_in", "-in", file("token.der"), "-data",
                                file("signature.bin"), "-CAfile", file("tsa.pem")}),
              0);
}

TEST_F(DataModuleSigningTest, TheSignatureIsTimeStampedByAnAuthorityOverHttps) {
    const test::TestTlsIdentities& tls = test::SharedTlsIdentities();
    // Makes the TLS client accept servers whose certificates come from the shared test CA, as the
    // fake authority's does.
    tls.TrustTestCa();
    // The fake authority signs its tokens with the test PKI and serves over TLS using the shared
    // server identity.
    const test::FakeTsa tsa(pki_, tls.Server);
    environment_.Session().ParamsEx().SetValue("UrlTSA", tsa.Url());
    environment_.Session().ParamsEx().SetValue("UsernameTSA", "utente");
    environment_.Session().ParamsEx().SetValue("PasswordTSA", "segreta");
    // With this option set and the URL and credentials taken from session parameters, the module
    // stamps without a time-stamp dialog, as checked below.
    environment_.Session().GetSettingOptions().SetTIMESTAMP_NO_PARAMS(true);

    // Passing true for withTimestamp asks SignCms to add the authority's token to the signer as an
    // unsigned attribute.
    const std::string signature = Sign("documento", TCmsInputMode::CoSignSignedMessage, nullptr, true);

    ExpectOpenSslVerifies(signature, pki_.Ca(), pki_.Ca(), "documento");
    // A single request shows that the stamp is fetched once for the one signature.
    ASSERT_EQ(tsa.Requests().size(), 1u);
    EXPECT_TRUE(tsa.Requests()[0].Header("Authorization")) << "the credentials went with the request";
    EXPECT_TRUE(environment_.Ui().TimestampDialogs.empty());
    // The password value must not appear in the program log.
    EXPECT_EQ(environment_.ProgramLog().find("segreta"), std::string::npos);
}

TEST_F(DataModuleSigningTest, TheLocalClockStampsWithTheInstallationsCertificate) {
    // The authority certificate comes from the same PKI as the signer, so both chains below use
    // pki_.Ca().
    const test::TestIdentity authority = pki_.Issue(test::TimestampAuthorityOptions("Orologio locale"));
    const test::TempDir folder;
    const std::string file = (folder.Path() / "tsa.pem").string();
    // The file holds the authority's certificate followed by its private key, encrypted with the
    // password that the next registry value installs.
    test::WriteFileBytes(file, authority.CertificatePem() + authority.PrivateKeyPem("chiave-installazione"));
    // Both values go under the installation key of the local-machine hive: the key store password,
    // then the path of the certificate file.
    platform::OpenHive(platform::RegistryRoot::LocalMachine)
        .WriteString(kInstallationKeyPath, kInstallationKeyStorePassword, "chiave-installazione");
    platform::OpenHive(platform::RegistryRoot::LocalMachine)
        .WriteString(kInstallationKeyPath, kInstallationLocalTsaCertificateFile, file);
    // This special URL selects the local clock instead of a network authority, so the module
    // stamps with the installation's certificate and key.
    environment_.Session().GetSettingOptions().SetTIMESTAMP_URL_TSA("@LocalClock");

    const std::string signature = Sign("documento", TCmsInputMode::CoSignSignedMessage, nullptr, true);

    ExpectOpenSslVerifies(signature, pki_.Ca(), pki_.Ca(), "documento");
    EXPECT_TRUE(environment_.Ui().TimestampDialogs.empty());
}

TEST_F(DataModuleSigningTest, ARefusedTimeStampIsReportedAndAnyOtherFailureRaises) {
    // No TLS identity is passed, so the fake is reached over plain HTTP, and the log is expected
    // to warn that credentials travel unencrypted.
    test::FakeTsa tsa(pki_);
    environment_.Session().ParamsEx().SetValue("UrlTSA", tsa.Url());
    environment_.Session().ParamsEx().SetValue("UsernameTSA", "utente");
    environment_.Session().ParamsEx().SetValue("PasswordTSA", "segreta");
    environment_.Session().GetSettingOptions().SetTIMESTAMP_NO_PARAMS(true);
    TDM& dataModule = GetTDM(environment_.Session());

    // A 401 status counts as a refusal: SignCms returns false, shows exactly one message dialog
    // and writes nothing.
    tsa.Answer(test::FakeTsa::Reply::Granted, 401);
    dataModule.ResetLastError();
    std::istringstream input("documento");
    std::ostringstream output;
    EXPECT_FALSE(dataModule.SignCms(output, input, true, &signer_));
    EXPECT_TRUE(output.str().empty());
    ASSERT_EQ(environment_.Ui().MsgDialogs.size(), 1u);
    EXPECT_EQ(environment_.Ui().MsgDialogs[0].Text, "Utente e password errati e/o marche temporali esaurite.");
    const std::string log = environment_.ProgramLog();
    EXPECT_NE(log.find("credentials go unencrypted"), std::string::npos) << "plain http is warned of";
    EXPECT_EQ(log.find("segreta"), std::string::npos);

    // A token whose nonce differs from the request's is a different kind of failure. It raises
    // ETimestampError instead of being reported. output is reused and is still empty from the
    // first call.
    tsa.Answer(test::FakeTsa::Reply::OtherNonce);
    dataModule.ResetLastError();
    std::istringstream again("documento");
    EXPECT_THROW(dataModule.SignCms(output, again, true, &signer_), ETimestampError);
    EXPECT_TRUE(output.str().empty());
}

TEST_F(DataModuleSigningTest, AReportedMessageKeepsTheOutputEmpty) {
    TDM& dataModule = GetTDM(environment_.Session());
    dataModule.ResetLastError();
    // CountMessage records a reported message, after which SignCms returns false and writes
    // nothing, even with a valid signer and input.
    dataModule.CountMessage();
    std::istringstream input("challenge");
    std::ostringstream output;
    EXPECT_FALSE(dataModule.SignCms(output, input, false, &signer_));
    EXPECT_TRUE(output.str().empty());
}

TEST_F(DataModuleSigningTest, WhatCannotBeSignedRaises) {
    TDM& dataModule = GetTDM(environment_.Session());
    // The extra reference balances the ownership that X509Ptr takes over.
    X509_up_ref(holder_.certificate.get());
    // Wrapping the certificate with no key gives a signer that cannot sign, so SignCms throws and
    // leaves the output empty.
    const TX509Certificate withoutKey(X509Ptr(holder_.certificate.get()));
    std::istringstream input("challenge");
    std::ostringstream output;
    EXPECT_THROW(dataModule.SignCms(output, input, false, &withoutKey), QOException);
    EXPECT_TRUE(output.str().empty());
}

// A remote signing service that signs the digest it receives with a test key, as a SHA-256 signature.
class FakeSigningService : public IHsmDeviceService {
public:
    // Takes the identity by value and keeps it, so its certificate and key live as long as the
    // service.
    explicit FakeSigningService(test::TestIdentity identity) : identity_(std::move(identity)) {}
    std::string ServiceName() const override { return "Remoto"; }
    bool IsCertificateService() const override { return true; }
    bool IsSignService() const override { return true; }
    // Adds a duplicate of the identity's certificate, so the store owns its own copy and identity_
    // keeps the original.
    bool LoadCertificates(TQOMemoryCertificateStore& store) override {
        store.Add(TX509Certificate(X509Ptr(X509_dup(identity_.certificate.get()))), false);
        return true;
    }
    TQOHSMCredentials GetCredentials() const override { return {}; }
    void ClearCredentials() override {}
    // Keeps only the address. The test compares it with null and never dereferences it.
    void SetSigningCertificate(const TX509Certificate& certificate) override { signing = &certificate; }
    // Records each digest received and signs it with the identity's key. An empty signature is
    // reported as failure.
    bool SignHash(const std::string& hash, std::string& signature) override {
        hashes.push_back(hash);
        signature = test::SignSha256Digest(identity_.key.get(), hash);
        return !signature.empty();
    }

    // Public so that the test can inspect what the module sent and which certificate it chose.
    std::vector<std::string> hashes;
    const TX509Certificate* signing = nullptr;

private:
    test::TestIdentity identity_;
};

TEST(DataModuleRemoteSigningTest, AnHsmSessionSignsTheDigestRemotely) {
    test::SessionEnvironment environment;
    TQoMemorySession& session = environment.Session();
    const test::TestPki pki;
    auto service = std::make_shared<FakeSigningService>(pki.Issue({}));
    // DeviceServiceLinks is global state. This lambda makes every HSM lookup return the fake,
    // whatever the name, until the test resets the links at the end.
    DeviceServiceLinks().FindHsmService = [&](TQoMemorySession&, const std::string&) {
        return std::static_pointer_cast<IHsmDeviceService>(service);
    };
    TDM& dataModule = GetTDM(session);
    // The HSM card type routes signing through the service that the link returns.
    dataModule.SmartCard = TSmartCard::CreateFromType(scHSM);
    dataModule.SmartCard->Name = "remoto";
    // Index 0 selects the first certificate of the service's store, which is the only one
    // LoadCertificates adds.
    session.ParamsEx().SetValue("CertificateIndex", "0");
    dataModule.ResetLastError();
    std::istringstream input("documento");
    std::ostringstream output;

    ASSERT_TRUE(dataModule.SignCms(output, input, false, nullptr)) << "the certificate comes from GetCertificate";

    ASSERT_EQ(service->hashes.size(), 1u);
    EXPECT_EQ(service->hashes[0].size(), 32u) << "the service gets the SHA-256 digest, not a DigestInfo";
    EXPECT_NE(service->signing, nullptr) << "the chosen certificate was handed to the service";
    const CmsContentInfoPtr message = ParseCms(output.str());
    ASSERT_TRUE(message);
    EXPECT_EQ(VerifiedContent(message.get(), pki.Ca()), "documento");
    // Closing the session and clearing the links keep this fake, which the lambda captures by
    // reference, from reaching later tests.
    dataModule.CloseSession(true);
    DeviceServiceLinks() = {};
}

// The remote signing service of a services store section, reached over HTTPS on a loopback fake.
class DataModuleRemoteServiceTest : public testing::Test {
protected:
    // Starts the service registry and remote credentials subsystems, pins the fake's TLS server,
    // and registers a services section pointing at the fake's URL. Every credentials request is
    // answered with a fixed user, password and OTP. The destructor closes the session first and
    // then shuts the subsystems down in the reverse of their start-up order.
    DataModuleRemoteServiceTest() {
        ServiceRegistryStartUp();
        RemoteCredentialsStartUp();
        tls_.TrustTestCa();
        tls_.PinServer();
        platform::RegistryHive hive = platform::OpenHive(platform::RegistryRoot::CurrentUser);
        // The section name written here is the card name set below, which is how the module finds
        // this service.
        hive.WriteString("Software\\Orvanta\\Quillora\\Services\\Firma", "Id", "com.orvanta.ca.sign");
        hive.WriteString("Software\\Orvanta\\Quillora\\Services\\Firma", "Url", fake_.Url());
        environment_.Session().OnCredentialsRequest = [](TQoMemorySession&, std::string& user, std::string& password,
                                                         std::string& otp, bool&, bool& handled) {
            user = "DEV1";
            password = "pin-1234";
            otp = "otp-555";
            handled = true;
        };
        // Reload makes the services store read the section just written, before the card that
        // names it is used.
        environment_.Session().GetSettingOptions().Services()->Reload();
        TDM& dataModule = GetTDM(environment_.Session());
        dataModule.SmartCard = TSmartCard::CreateFromType(scHSM);
        dataModule.SmartCard->Name = "Firma";
        environment_.Session().ParamsEx().SetValue("CertificateIndex", "0");
        dataModule.ResetLastError();
    }
    ~DataModuleRemoteServiceTest() override {
        GetTDM(environment_.Session()).CloseSession(true);
        RemoteCredentialsShutDown();
        ServiceRegistryShutDown();
    }

    // Declared first, so the reference is bound before fake_'s initializer uses tls_.Server and
    // tls_.Pki.
    const test::TestTlsIdentities& tls_ = test::SharedTlsIdentities();
    test::SessionEnvironment environment_;
    // The fake signs with a certificate issued by the TLS PKI, so its messages verify against
    // tls_.Pki.Ca().
    test::FakeSigningService fake_{tls_.Server, tls_.Pki.Issue({})};
};

TEST_F(DataModuleRemoteServiceTest, TheServiceSignsACmsThatVerifiesWithTheCa) {
    std::istringstream input("documento");
    std::ostringstream output;
    ASSERT_TRUE(GetTDM(environment_.Session()).SignCms(output, input, false, nullptr));
    const CmsContentInfoPtr message = ParseCms(output.str());
    ASSERT_TRUE(message);
    EXPECT_EQ(VerifiedContent(message.get(), tls_.Pki.Ca()), "documento");
    // A successful remote signature leaves no dialog behind.
    EXPECT_TRUE(environment_.Ui().MsgDialogs.empty());
}

TEST_F(DataModuleRemoteServiceTest, AFailedRemoteSignatureWritesNothingAndIsShownOnce) {
    // The next call to the named remote operation fails with the given text, which must appear in
    // the single dialog.
    fake_.FailNext("signPKCS1WithSHA256", "firma rifiutata");
    std::istringstream input("documento");
    std::ostringstream output;
    try {
        GetTDM(environment_.Session()).SignCms(output, input, false, nullptr);
        ADD_FAILURE() << "a failed remote signature answered";
    } catch (const QOException& error) {
        // AlreadyReported marks that the dialog was shown inside SignCms, so a caller must not
        // show it again.
        EXPECT_TRUE(error.AlreadyReported());
    }
    EXPECT_TRUE(output.str().empty());
    ASSERT_EQ(environment_.Ui().MsgDialogs.size(), 1u);
    EXPECT_NE(environment_.Ui().MsgDialogs[0].Text.find("firma rifiutata"), std::string::npos);
}

// Every remote kind's answer counts only as a signature of the chosen certificate's key: the signing service and
// co-sign report a failed call with their box, DaDiz raises it; nothing is written either way.
TEST_F(DataModuleRemoteServiceTest, OnlyASignatureOfTheCertificatesKeyIsWrittenWhateverTheServiceKind) {
    // holder is the certificate the services offer, and other supplies the wrong key for the
    // mismatching case.
    const test::TestIdentity holder = tls_.Pki.Issue({});
    const test::TestIdentity other = tls_.Pki.Issue({});
    test::FakeCoSign coSign(tls_.Server);
    coSign.Certificates = {BytesToString(holder.CertificateDer())};
    coSign.Signer = &holder;
    // The test plug-in is copied into the program folder and loaded from there, and its two test
    // hooks are looked up by symbol.
    std::filesystem::copy_file(QOCA_TEST_DADIZ_PLUGIN, ProgramFolder() + "libqotestdadiz.so");
    const std::shared_ptr<TPluginLibrary> dadiz = TPluginLibrary::LoadFromFolder(ProgramFolder(), kTestDaDizFileName);
    const auto setIdentity = reinterpret_cast<TestDaDizSetIdentity>(dadiz->Symbol(kTestDaDizSetIdentitySymbol));
    const auto answerSignature =
        reinterpret_cast<TestDaDizAnswerSignature>(dadiz->Symbol(kTestDaDizAnswerSignatureSymbol));
    // Both hooks must resolve before any case can script the plug-in's identity and answer.
    ASSERT_TRUE(setIdentity && answerSignature);
    const std::string holderDer = BytesToString(holder.CertificateDer());
    platform::RegistryHive hive = platform::OpenHive(platform::RegistryRoot::CurrentUser);
    hive.WriteString("Software\\Orvanta\\Quillora\\Services\\CoSign", "Id", "com.orvanta.ca.cosign");
    hive.WriteString("Software\\Orvanta\\Quillora\\Services\\CoSign", "Url", coSign.Url());
    // The DaDiz section also names the plug-in library, which is how that kind reaches the loaded
    // component instead of an HTTPS fake.
    hive.WriteString("Software\\Orvanta\\Quillora\\Services\\DaDiz", "Id", "com.pellamar.dadiz.utils");
    hive.WriteString("Software\\Orvanta\\Quillora\\Services\\DaDiz", "Url", "https://hsm.example/dadiz");
    hive.WriteString("Software\\Orvanta\\Quillora\\Services\\DaDiz", "LibName", kTestDaDizFileName);
    environment_.Session().GetSettingOptions().Services()->Reload();

    // What the services answer for a digest: nothing scripted means the signature of the holder's key.
    using TAnswer = std::function<std::string(const std::string& digest)>;
    // Signs with the wrong key, giving a well-formed signature that does not match the holder's
    // certificate.
    const TAnswer otherKey = [&](const std::string& digest) {
        return test::SignSha256Digest(other.key.get(), digest);
    };
    // A case supplies a function answer, fixed bytes used by all three kinds, or neither. Only the
    // last case, with neither, leaves the services signing with the holder's key. The fixed sizes
    // cover bytes of the length the label calls the modulus size, far shorter bytes and longer
    // bytes.
    struct Case {
        const char* what;
        TAnswer answer;
        std::string fixed; // the same answer for DaDiz, whose component answers bytes
    } const cases[] = {
        {"random bytes of the modulus' size", nullptr, test::RandomBytes(256)},
        {"5 bytes", nullptr, test::RandomBytes(5)},
        {"300 bytes", nullptr, test::RandomBytes(300)},
        {"a signature of another key", otherKey, {}},
        {"the signature", nullptr, {}},
    };
    // The same cases run against each kind: the HTTPS signing service, the HTTPS co-sign fake and
    // the plug-in.
    const char* const kinds[] = {"Firma", "CoSign", "DaDiz"};
    for (const char* kind : kinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind) + ": " + c.what);
            // counts is true only when the case has no function and no fixed bytes, so the
            // services answer with the holder's real signature.
            const bool counts = !c.answer && c.fixed.empty();
            // Fixed bytes are wrapped in a function so that the HTTPS fakes return the same bytes
            // the plug-in does. Otherwise the case's function, which may be null, is used
            // unchanged.
            const TAnswer answer = c.fixed.empty() ? c.answer : [&c](const std::string&) {
                return c.fixed;
            };
            fake_.AnswerSignaturesWith(answer);
            coSign.SignatureAnswer = answer;
            // In the wrong-key case the plug-in pairs the holder's certificate with the other key,
            // so its signature mismatches too. Otherwise it gets the holder's key.
            const std::string key = c.answer ? other.PrivateKeyPem() : holder.PrivateKeyPem();
            setIdentity(holderDer.data(), holderDer.size(), key.c_str());
            answerSignature(c.fixed.data(), c.fixed.size());

            TDM& dataModule = GetTDM(environment_.Session());
            // Each pass starts from a closed session and a fresh HSM card named after the kind's
            // section, so no chosen certificate or credentials carry over from the previous pass.
            dataModule.CloseSession(true);
            dataModule.SmartCard = TSmartCard::CreateFromType(scHSM);
            dataModule.SmartCard->Name = kind;
            dataModule.ResetLastError();
            // Dialogs are cleared so that the counts below see only this pass's.
            environment_.Ui().MsgDialogs.clear();
            std::istringstream input("documento");
            std::ostringstream output;
            if (counts) {
                // A counting answer must produce a message that the openssl command verifies
                // against the TLS PKI's CA with the original content, and it must show no dialog.
                ASSERT_TRUE(dataModule.SignCms(output, input, false, nullptr));
                const test::TempDir folder;
                test::WriteFileBytes((folder.Path() / "message.der").string(), output.str());
                test::WriteFileBytes((folder.Path() / "ca.pem").string(), tls_.Pki.Ca().CertificatePem());
                EXPECT_EQ(test::RunProgram({"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in",
                                            (folder.Path() / "message.der").string(), "-CAfile",
                                            (folder.Path() / "ca.pem").string(), "-out",
                                            (folder.Path() / "content.txt").string()}),
                          0);
                EXPECT_EQ(test::ReadFileBytes((folder.Path() / "content.txt").string()), "documento");
                EXPECT_TRUE(environment_.Ui().MsgDialogs.empty());
                continue;
            }
            // The kinds differ only in reporting. The plug-in kind throws an exception not yet
            // reported and shows nothing, while the HTTPS kinds show one dialog and throw an
            // already reported one. The message text is the same for all three.
            const bool dadizKind = std::string_view(kind) == "DaDiz";
            try {
                dataModule.SignCms(output, input, false, nullptr);
                ADD_FAILURE() << "the answer was taken for a signature";
            } catch (const QOException& error) {
                EXPECT_EQ(error.AlreadyReported(), !dadizKind);
                EXPECT_STREQ(error.what(), "la firma restituita non corrisponde al certificato");
            }
            EXPECT_TRUE(output.str().empty());
            if (dadizKind) {
                EXPECT_TRUE(environment_.Ui().MsgDialogs.empty()) << "DaDiz's failures are the caller's";
            } else {
                ASSERT_EQ(environment_.Ui().MsgDialogs.size(), 1u);
                EXPECT_EQ(environment_.Ui().MsgDialogs[0].Text,
                          "Impossibile accedere al servizio di firma remota: la firma restituita non corrisponde al "
                          "certificato");
            }
        }
    }
}

TEST(DataModuleTokenSigningTest, ATokenChosenForTheSignatureSignsUnlessTheLoginReportedAWarning) {
    // Runs once with a quiet login and once with a login that shows a warning while the PIN is
    // requested.
    for (const bool warnedLogin : {false, true}) {
        SCOPED_TRACE(warnedLogin ? "a warning during the login" : "a quiet login");
        test::SessionEnvironment environment;
        test::MiddlewareToken token(environment);
        const test::TestPki pki;
        test::TestCertificateOptions options;
        options.commonName = "Mario Rossi";
        options.keyUsage = "critical,nonRepudiation";
        {
            // A separate PKCS#11 session writes the certificate and its key onto the middleware
            // token. The block ends that session before the module opens its own.
            auto module = Pkcs11ModuleRegistry::Acquire(token.Library());
            Pkcs11Session writer(module, module->SlotList(true).front(), true);
            writer.Login(CKU_USER, test::MiddlewareToken::kUserPin);
            test::WriteIdentityToToken(writer, pki.Issue(options));
            writer.Logout();
        }
        token.AnswerReaderDialog();
        // The host answers the PIN; one that warns of something while it does so stops the signature.
        environment.Session().OnPasswordRequest = [&](TQoMemorySession& session, std::string& pin, bool, bool&,
                                                      bool& handled) {
            if (warnedLogin) {
                // Showing a warning during the PIN callback counts a message on the module, which
                // stops the signature just as CountMessage does.
                ShowWarning(&session, "Il lettore segnala la batteria scarica", kReadyTextCode);
            }
            pin = test::MiddlewareToken::kUserPin;
            handled = true;
        };
        // The first certificate found on the token is chosen when the module asks.
        environment.Ui().AnswerCertificateChoice(0);
        TDM& dataModule = GetTDM(environment.Session());
        dataModule.ResetLastError();
        std::istringstream input("documento");
        std::ostringstream output;

        // SignCms returns true only after the quiet login.
        EXPECT_EQ(dataModule.SignCms(output, input, false, nullptr), !warnedLogin);

        // The warning is the one counted message, and nothing is written in that pass.
        EXPECT_EQ(dataModule.MessageCount(), warnedLogin ? 1 : 0);
        if (warnedLogin) {
            EXPECT_TRUE(output.str().empty());
        } else {
            const CmsContentInfoPtr message = ParseCms(output.str());
            ASSERT_TRUE(message);
            EXPECT_EQ(VerifiedContent(message.get(), pki.Ca()), "documento");
        }
        dataModule.CloseSession(true);
    }
}

// The certificate-file device and the installation's stamp certificates.
class DataModuleCertificateTest : public testing::Test {
protected:
    // A PKCS#12 file of a certificate that ends secondsLeft from now.
    std::string CertificateFile(long secondsLeft) {
        test::TestCertificateOptions options;
        // Seconds from now. A negative value gives a certificate that has already expired.
        options.notAfterOffset = secondsLeft;
        // files_ numbers each file, so repeated calls in one test never overwrite an earlier file.
        const std::string file = folder_.Path().string() + "/firma" + std::to_string(files_++) + ".p12";
        // Exported with the fixture password using the modern PKCS#12 protection.
        const TBytes data = test::ExportPkcs12(pki_.Issue(options), kPassword, test::Pkcs12Protection::Modern);
        test::WriteFileBytes(file, BytesToString(data));
        return file;
    }
    // Chooses the certificate-file device and answers its file and password questions.
    std::optional<TX509Certificate> ChooseFileCertificate(const std::string& file) {
        // Closing first drops any previously chosen certificate, so each call starts again from
        // device selection.
        dm_.CloseSession(true);
        dm_.SmartCard = TSmartCard::CreateFromType(scFileSystem);
        // The answers are queued before GetCertificate opens the file and password dialogs.
        ui_.AnswerOpenDialog(file);
        ui_.AnswerCertPasswordDialog(kPassword);
        // Returns nullopt when the chosen certificate is refused, as the expired case below shows.
        return dm_.GetCertificate(true, MakeCardReaderFilter({}, false, false, true, false), false);
    }
    static void Install(std::string_view name, const std::string& value) {
        // Writes a value under the installation key of the local-machine hive, where the module
        // reads the installation's settings.
        platform::OpenHive(platform::RegistryRoot::LocalMachine).WriteString(kInstallationKeyPath, name, value);
    }

    static constexpr char kPassword[] = "segreta";
    test::SessionEnvironment environment_;
    // These references point into environment_, which is declared and constructed before them.
    TQoMemorySession& session_ = environment_.Session();
    test::FakeUiPort& ui_ = environment_.Ui();
    TDM& dm_ = GetTDM(session_);
    test::TestPki pki_;
    test::TempDir folder_;
    int files_ = 0;
};

TEST_F(DataModuleCertificateTest, TheFileDeviceAsksForItsFileAndExpiredCertificatesAreRefused) {
    const std::optional<TX509Certificate> valid = ChooseFileCertificate(CertificateFile(3600));
    ASSERT_TRUE(valid);
    EXPECT_TRUE(valid->PrivateKeyExists());
    ASSERT_EQ(ui_.OpenDialogs.size(), 1u);
    // The filter lists the certificate file extensions that the device accepts.
    EXPECT_EQ(ui_.OpenDialogs[0].Filter, "File certificato|*.pfx;*.pem;*.p12;*.qok");
    EXPECT_TRUE(ui_.MsgDialogs.empty());

    // A certificate that ended one second ago is refused with a single expiry message.
    EXPECT_FALSE(ChooseFileCertificate(CertificateFile(-1))) << "one second past its end";
    ASSERT_EQ(ui_.MsgDialogs.size(), 1u);
    EXPECT_EQ(ui_.MsgDialogs[0].Text, "Certificato scaduto");
}

TEST_F(DataModuleCertificateTest, APdfSignerCertificateNeedsItsKeyAndAKnownIssuer) {
    TParamsEx& params = session_.ParamsEx();
    // Allows the PDF signer certificate to be used for digital signatures. The file named next
    // does not exist.
    params.SetValue("BiometricDataPdfSignerCertAllowedForDigitalSignature", "1");
    params.SetValue("BiometricDataPdfSignerCertFile", folder_.Path().string() + "/mancante.p12");
    // A missing file is reported as a certificate without its private key.
    EXPECT_FALSE(dm_.GetCertificate(true, {}, false));
    ASSERT_EQ(ui_.MsgDialogs.size(), 1u);
    EXPECT_NE(ui_.MsgDialogs[0].Text.find("non contiene la chiave privata"), std::string::npos)
        << "an unreadable file reads as a certificate without its key";

    // This file is readable and its password is given, but its issuer is the test PKI, which the
    // module does not know, so it is refused with a second message.
    params.SetValue("BiometricDataPdfSignerCertFile", CertificateFile(3600));
    params.SetValue("BiometricDataPdfSignerCertPassword", kPassword);
    EXPECT_FALSE(dm_.GetCertificate(true, {}, false));
    ASSERT_EQ(ui_.MsgDialogs.size(), 2u);
    EXPECT_EQ(ui_.MsgDialogs[1].Text, "Certificato proveniente da un ente sconosciuto.");
    // Even though it was refused, the session keeps the certificate it read and the file parameter
    // is cleared.
    EXPECT_TRUE(session_.BiometricDataPdfSignerCertExists()) << "the session keeps what was read";
    EXPECT_TRUE(params.GetBiometricDataPdfSignerCertFile().empty());
}

TEST_F(DataModuleCertificateTest, TheInternalPdfSignerIsTrustedPastItsEnd) {
    test::TestCertificateOptions options;
    // Valid from two hours ago until one hour ago, so already expired.
    options.notBeforeOffset = -7200;
    options.notAfterOffset = -3600;
    const test::TestIdentity stamp = pki_.Issue(options);
    // Only the key store password is installed. With no file value yet, the first GetCertificate
    // throws.
    Install(kInstallationKeyStorePassword, kPassword);
    session_.ParamsEx().SetValue("BiometricData", "1");
    session_.ParamsEx().SetValue("BiometricDataInternalPdfSignerCert", "1");
    EXPECT_THROW(dm_.GetCertificate(true, {}, false), QOException) << "the installation names no file";

    const std::string file = folder_.Path().string() + "/stamp.pem";
    // The PEM certificate is followed by its key, encrypted with the installed password.
    test::WriteFileBytes(file, stamp.CertificatePem() + stamp.PrivateKeyPem(kPassword));
    Install(kInstallationStampCertificate3File, file);
    // The expired internal stamp certificate is still returned with its key and with no dialog.
    const std::optional<TX509Certificate> certificate = dm_.GetCertificate(true, {}, false);
    ASSERT_TRUE(certificate);
    EXPECT_EQ(X509_cmp(certificate->Handle(), stamp.certificate.get()), 0);
    EXPECT_TRUE(certificate->PrivateKeyExists());
    EXPECT_TRUE(ui_.MsgDialogs.empty());
}

// The installation's signer and stamp certificates load with their keys and count as trusted PDF signers; of the
// embedded certificates, one whose serial the installation names counts only in its own store.
TEST_F(DataModuleCertificateTest, TheInstallationsCertificatesAndTheNamedSerialsAreTrustedPdfSigners) {
    // All the installed files share this key store password.
    Install(kInstallationKeyStorePassword, kPassword);
    using Getter = const TX509Certificate& (TDM::*)();
    // Each entry pairs a registry value name with the getter that loads that file.
    const std::pair<std::string_view, Getter> installed[]{
        {kInstallationBiometricDataSignerCertificateFile, &TDM::GetBiometricDataSignerCertificate},
        {kInstallationStampCertificate1File, &TDM::GetStampCertificate},
        {kInstallationStampCertificate2File, &TDM::GetStampCertificate2},
    };
    const test::TestIdentity stranger = pki_.Issue({});
    const TX509Certificate strangerCertificate(X509Ptr(X509_dup(stranger.certificate.get())));
    for (const auto& [valueName, getter] : installed) {
        SCOPED_TRACE(valueName);
        // Before its value is installed, each getter throws.
        EXPECT_THROW((dm_.*getter)(), QOException) << "the installation names no file";
        test::TestCertificateOptions options;
        // The common name is the value name, so each loaded certificate is distinct.
        options.commonName = std::string(valueName);
        const test::TestIdentity identity = pki_.Issue(options);
        const std::string file = folder_.Path().string() + "/" + std::string(valueName) + ".pem";
        test::WriteFileBytes(file, identity.CertificatePem() + identity.PrivateKeyPem(kPassword));
        Install(valueName, file);
        const TX509Certificate& loaded = (dm_.*getter)();
        EXPECT_EQ(X509_cmp(loaded.Handle(), identity.certificate.get()), 0);
        EXPECT_TRUE(loaded.PrivateKeyExists());
        // A separate copy is passed, so trust is shown to follow the certificate's content rather
        // than the loaded object.
        const TX509Certificate copy(X509Ptr(X509_dup(identity.certificate.get())));
        EXPECT_TRUE(dm_.IsTrustedPdfSignerCertificate(&copy));
    }
    // A certificate from the same PKI that was never installed is not trusted, and null is
    // answered with false.
    EXPECT_FALSE(dm_.IsTrustedPdfSignerCertificate(&strangerCertificate));
    EXPECT_FALSE(dm_.IsTrustedPdfSignerCertificate(nullptr));

    // The serial as the installation writes it: 16 hexadecimal digits.
    const auto serialOf = [](const TX509Certificate& certificate) {
        const ASN1_INTEGER* number = X509_get0_serialNumber(certificate.Handle());
        std::string hex;
        for (int index = 0; index < ASN1_STRING_length(number); ++index) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02x", ASN1_STRING_get0_data(number)[index]);
            hex += digits;
        }
        return hex;
    };
    // The first certificate of each embedded store is the candidate that the serial values can
    // name.
    const TX509Certificate& pkiCa = dm_.PkiCAStore().Certificate(0);
    const TX509Certificate& ca = dm_.CACertStore().Certificate(0);
    ASSERT_EQ(serialOf(pkiCa).size(), 16u) << "the stand-ins carry serials of the real ones' length";
    ASSERT_EQ(serialOf(ca).size(), 16u);
    // Each case installs both serial values and states which certificate becomes trusted. Serial 1
    // matches only the PKI store's certificate and serial 2 only the CA store's, and letter case
    // is ignored. In the last case, dropping two digits gives 14 and appending two gives 18, so
    // both values are rejected.
    struct Case {
        const char* what;
        std::string serial1;
        std::string serial2;
        bool pkiCaTrusted;
        bool caTrusted;
    } const cases[]{
        {"no serials: the rule is off", "", "", false, false},
        {"the first names the PKI store's certificate", serialOf(pkiCa), "", true, false},
        {"the second names the CA store's certificate, in capitals", "", UpperCaseAscii(serialOf(ca)), false, true},
        {"each names the other store's certificate", serialOf(ca), serialOf(pkiCa), false, false},
        {"a serial that is not 16 digits", serialOf(pkiCa).substr(2), serialOf(ca) + "00", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Install(kInstallationPdfSignerSerial1, c.serial1);
        Install(kInstallationPdfSignerSerial2, c.serial2);
        EXPECT_EQ(dm_.IsTrustedPdfSignerCertificate(&pkiCa), c.pkiCaTrusted);
        EXPECT_EQ(dm_.IsTrustedPdfSignerCertificate(&ca), c.caTrusted);
    }
    // The rejected lengths leave this line in the log.
    EXPECT_NE(environment_.ProgramLog().find("is no serial of 16 hexadecimal digits"), std::string::npos);
}

// A PDF signer certificate of a known issuer for the biometric data needs the certificate that protects the
// biometric data too.
TEST_F(DataModuleCertificateTest, APdfSignerForBiometricDataWithoutItsProtectingCertificateIsRefused) {
    // An embedded certificate with a key the test gives it: the session's PDF signer.
    const TX509Certificate signer(X509Ptr(X509_dup(dm_.PkiCAStore().Certificate(0).Handle())),
                                  test::GenerateTestKey(test::TestKeyType::Rsa2048));
    // The session is given a PDF signer directly, with a generated key. Its certificate comes from
    // the embedded PKI store, so its issuer is known and only the protecting certificate is
    // missing.
    session_.SetBiometricDataPdfSignerCert(&signer);
    TParamsEx& params = session_.ParamsEx();
    params.SetValue("BiometricData", "1");
    dm_.ResetLastError();
    // With biometric data on and no protecting certificate named, GetCertificate refuses, shows
    // one dialog and sets error code 1000.
    EXPECT_FALSE(dm_.GetCertificate(true, {}, false));
    ASSERT_EQ(ui_.MsgDialogs.size(), 1u);
    EXPECT_EQ(ui_.MsgDialogs[0].Text, "E' stato indicato il certificato per la firma del pdf ma non il certificato da "
                                      "utilizzare per la protezione dei dati biometrici.");
    EXPECT_EQ(dm_.LastErrorCode(), 1000);

    params.SetValue("BiometricDataSignerCertFile", folder_.Path().string() + "/protezione.pem");
    // Once a protecting certificate file is named, GetCertificate returns the session's PDF signer
    // with its key and adds no dialog.
    const std::optional<TX509Certificate> certificate = dm_.GetCertificate(true, {}, false);
    ASSERT_TRUE(certificate);
    EXPECT_EQ(X509_cmp(certificate->Handle(), signer.Handle()), 0);
    EXPECT_TRUE(certificate->PrivateKeyExists());
    EXPECT_EQ(ui_.MsgDialogs.size(), 1u);
}

} // namespace
} // namespace qo
