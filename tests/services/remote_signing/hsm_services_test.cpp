/*
 * Unit tests for the HSM base, certificate and sign service classes, which are created directly
 * through CreateService instead of from a settings store. Two local subclasses shape the
 * behaviour: one asks for no credential fields, and one scripts Sign so that it can throw, return
 * false, or return chosen bytes. The tests cover which credentials count as incomplete for each
 * service, when the ServiceLinks() credentials callback is consulted, and when SignHash drops the
 * one-time password. They also check that SignHash accepts an answer only when it verifies under
 * the signing certificate's public key.
 */
#include "services/remote_signing/hsm_services.h"

#include "common/qo_exception.h"
#include "services/remote_signing/orvanta_sign_service.h"
#include "services/registry/service_links.h"
#include "support/fake_signing_service.h"
#include "support/session_environment.h"
#include "support/settings_fixture.h"
#include "support/test_pki.h"

#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <functional>
#include <stdexcept>

namespace qo {
namespace {

// A service that asks for no field but the user name, and one whose signature is scripted.
class UserOnlyService : public TQOHSMBaseService {
public:
    using TQOHSMBaseService::TQOHSMBaseService;
    // An empty field set: the table below shows that only a blank user name then makes credentials
    // incomplete.
    TQOHSMCredentialFields GetCredentialsKind() const override { return 0; }
};

class ScriptedSignService : public TQOHSMSignService {
public:
    using TQOHSMSignService::TQOHSMSignService;
    // Signer must be set whenever Throws is false, because calling an empty std::function throws
    // bad_function_call. The signature is written even when Answer is false, so SignHash cannot
    // rely on its content in that case.
    bool Sign(const std::string& hash, std::string& signature) override {
        if (Throws) {
            throw std::runtime_error("remote call failed");
        }
        signature = Signer(hash);
        return Answer;
    }
    bool Throws = false;
    bool Answer = true;
    std::function<std::string(const std::string& hash)> Signer;
};

std::string Sha256(const std::string& data) {
    // The raw 32-byte digest, not hex, which is the form SignHash and the signing helpers take.
    std::string digest(SHA256_DIGEST_LENGTH, '\0');
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(),
           reinterpret_cast<unsigned char*>(digest.data()));
    return digest;
}

TX509Certificate CertificateOf(const test::TestIdentity& identity) {
    // X509_dup gives the wrapper its own copy, so the certificate object stays owned by the
    // identity.
    return TX509Certificate(X509Ptr(X509_dup(identity.certificate.get())));
}

template <typename T> std::shared_ptr<T> Make(ISettingSession* session = nullptr) {
    // static_pointer_cast does no type check, so it relies on CreateService<T> returning an object
    // of type T.
    return std::static_pointer_cast<T>(CreateService<T>(TServiceSetup{session, nullptr, "S", "S", "", true}));
}

TQOHSMCredentials Credentials(std::string user, std::string password, std::string otp) {
    TQOHSMCredentials credentials;
    credentials.User = std::move(user);
    credentials.Password = std::move(password);
    credentials.Otp = std::move(otp);
    return credentials;
}

TEST(HsmServicesTest, CredentialsIncompleteFollowsTheFieldsAsked) {
    const auto base = Make<TQOHSMBaseService>();
    const auto certificates = Make<TQOHSMCertificateService>();
    const auto userOnly = Make<UserOnlyService>();
    struct Case {
        const TQOHSMBaseService* service;
        bool loaded;
        TQOHSMCredentials credentials;
        bool incomplete;
    };
    // Whitespace-only fields count as blank. The base service needs a password and an OTP but not
    // a user. A certificate service needs only a password before loading, and also an OTP after.
    // The user-only service checks the user name alone.
    const Case cases[] = {
        {base.get(), false, Credentials("u", "p", "123"), false},
        {base.get(), false, Credentials("u", "p", " \t"), true},
        {base.get(), false, Credentials("u", "", "123"), true},
        {base.get(), false, Credentials("", "p", "123"), false},
        // Until its certificates are loaded, a certificate service asks only for the password.
        {certificates.get(), false, Credentials("", "p", ""), false},
        {certificates.get(), false, Credentials("u", " ", "123"), true},
        {certificates.get(), true, Credentials("u", "p", ""), true},
        {userOnly.get(), false, Credentials(" ", "p", "123"), true},
        {userOnly.get(), false, Credentials("u", "", ""), false},
    };
    for (const Case& c : cases) {
        // Applied in every iteration so each certificate-service row sees its own loaded state;
        // rows for other services are unaffected.
        certificates->SetCertificatesLoaded(c.loaded);
        EXPECT_EQ(c.service->CredentialsIncomplete(c.credentials), c.incomplete)
            << c.service->Class().Name << " " << c.loaded << " [" << c.credentials.User << "|" << c.credentials.Password
            << "|" << c.credentials.Otp << "]";
    }
}

TEST(HsmServicesTest, RequestCredentialsAsksOnlyWhenIncompleteAndACancelClears) {
    test::SettingsEnvironment settings;
    const auto service = Make<TQOHSMCertificateService>();
    int asked = 0;
    bool answer = true;
    ServiceLinks().AskRemoteServiceCredentials = [&](TQoMemorySession*, const TQOHSMCredentialsUI& ui,
                                                     TQOHSMCredentials& credentials) {
        ++asked;
        EXPECT_EQ(ui.Fields, cfPassword);
        credentials.User = "mario";
        credentials.Password = "pw";
        return answer;
    };
    // The first call finds nothing stored and asks; the second finds the stored credentials
    // complete and returns them without asking, so the count stays 1.
    EXPECT_EQ(service->RequestCredentials().Password, "pw");
    EXPECT_EQ(service->RequestCredentials().User, "mario");
    EXPECT_EQ(asked, 1);

    // Clearing also resets the OTP device to -1, the value meaning no device.
    service->ClearCredentials();
    EXPECT_EQ(service->GetCredentials().OtpId, -1);
    answer = false;
    // The callback filled in a user but returned false; the result is cleared credentials, not
    // what the callback wrote.
    const TQOHSMCredentials cancelled = service->RequestCredentials();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(cancelled.User.empty());
    EXPECT_TRUE(service->CredentialsIncomplete(cancelled));

    // With no callback installed, RequestCredentials returns incomplete credentials instead of
    // failing.
    ServiceLinks().AskRemoteServiceCredentials = nullptr;
    EXPECT_TRUE(service->CredentialsIncomplete(service->RequestCredentials()));
}

TEST(HsmServicesTest, SignHashDropsTheOtpOnlyWhenSignReturns) {
    const test::TestPki pki;
    const test::TestIdentity holder = pki.Issue({});
    const auto service = Make<ScriptedSignService>();
    service->SetSigningCertificate(CertificateOf(holder));
    service->Signer = [&](const std::string& hash) {
        return test::SignSha256Digest(holder.key.get(), hash);
    };
    // StoredCredentials gives a writable reference, so the test can set credentials without the
    // callback.
    service->StoredCredentials() = Credentials("u", "p", "111");
    service->StoredCredentials().OtpId = 4;
    const std::string hash = Sha256("h");
    std::string signature;

    // An exception from Sign reaches the caller unchanged, and the OTP is kept, so it can be
    // reused.
    service->Throws = true;
    EXPECT_THROW(service->SignHash(hash, signature), std::runtime_error);
    EXPECT_EQ(service->GetCredentials().Otp, "111");

    // A signature that Sign did not make raises (after the OTP went), marked as shown to the user already.
    service->Throws = false;
    // Sign returning false still spends the OTP. SignHash then raises a QOException that is
    // already reported, so callers do not show a second message.
    service->Answer = false;
    try {
        service->SignHash(hash, signature);
        ADD_FAILURE() << "a failed signature answered";
    } catch (const QOException& error) {
        EXPECT_TRUE(error.AlreadyReported());
    }
    EXPECT_EQ(service->GetCredentials().Otp, "");

    // On success only the OTP is cleared. User, password and device stay, so the next signature
    // needs only a fresh OTP.
    service->StoredCredentials().Otp = "222";
    service->Answer = true;
    EXPECT_TRUE(service->SignHash(hash, signature));
    EXPECT_EQ(signature, test::SignSha256Digest(holder.key.get(), hash));
    const TQOHSMCredentials left = service->GetCredentials();
    EXPECT_EQ(left.Otp, "");
    EXPECT_EQ(left.User, "u");
    EXPECT_EQ(left.Password, "p");
    EXPECT_EQ(left.OtpId, 4);
}

TEST(HsmServicesTest, AnAnswerCountsOnlyAsASignatureOfTheCertificatesKey) {
    test::SessionEnvironment environment;
    test::FakeUiPort& ui = environment.Ui();
    const test::TestPki pki;
    test::TestCertificateOptions options;
    // A 1024-bit RSA key gives a 128-byte signature, so the first case has the correct length but
    // cannot verify.
    options.keyType = test::TestKeyType::Rsa1024;
    const test::TestIdentity holder = pki.Issue(options);
    const test::TestIdentity other = pki.Issue(options);
    const auto signWith = [](const test::TestIdentity& identity) {
        return [&identity](const std::string& hash) {
            return test::SignSha256Digest(identity.key.get(), hash);
        };
    };
    // A signature whose number is short by a byte, as a service may send it without its leading zero.
    std::string shortHash;
    std::string shortSignature;
    // Hashes "document 0", "document 1" and so on until a signature starts with a zero byte.
    // Dropping that byte gives a 127-byte answer, which SignHash must left-pad back to 128 before
    // verifying; the expectation compares it with the full signature.
    for (int i = 0; shortSignature.empty() || shortSignature.front() != '\0'; ++i) {
        shortHash = Sha256("document " + std::to_string(i));
        shortSignature = test::SignSha256Digest(holder.key.get(), shortHash);
    }
    struct Case {
        const char* what;
        std::function<std::string(const std::string&)> answer;
        std::string hash;
        bool counts;
    } const cases[] = {
        {"random bytes of the modulus' size", [](const std::string&) { return test::RandomBytes(128); }, Sha256("d"),
         false},
        {"5 bytes", [](const std::string&) { return test::RandomBytes(5); }, Sha256("d"), false},
        {"300 bytes", [](const std::string&) { return test::RandomBytes(300); }, Sha256("d"), false},
        {"a signature of another key", signWith(other), Sha256("d"), false},
        {"the signature", signWith(holder), Sha256("d"), true},
        {"the signature without its leading zero", [&](const std::string&) { return shortSignature.substr(1); },
         shortHash, true},
    };
    // A fresh service for each case, so state left by a rejected answer cannot carry into the next
    // one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto service = Make<ScriptedSignService>(&environment.Session());
        service->SetSigningCertificate(CertificateOf(holder));
        service->Signer = c.answer;
        ui.MsgDialogs.clear();
        std::string signature = "unchanged";
        // An accepted answer is stored at full modulus length and produces no dialog.
        if (c.counts) {
            EXPECT_TRUE(service->SignHash(c.hash, signature));
            EXPECT_EQ(signature, test::SignSha256Digest(holder.key.get(), c.hash));
            EXPECT_TRUE(ui.MsgDialogs.empty());
            continue;
        }
        // A rejected answer leaves the output untouched and shows exactly one dialog with the
        // mismatch text. The exception is marked already reported so it is not shown twice.
        try {
            service->SignHash(c.hash, signature);
            ADD_FAILURE() << "the answer counted";
        } catch (const QOException& error) {
            EXPECT_TRUE(error.AlreadyReported()) << error.what();
        }
        EXPECT_EQ(signature, "unchanged");
        ASSERT_EQ(ui.MsgDialogs.size(), 1u);
        EXPECT_EQ(ui.MsgDialogs[0].Text, "Impossibile accedere al servizio di firma remota: la firma restituita non "
                                         "corrisponde al certificato");
    }

    // Without a signing certificate nothing can be checked, so nothing counts.
    const auto service = Make<ScriptedSignService>(&environment.Session());
    // No SetSigningCertificate here, so even a correct signature cannot be verified: SignHash
    // throws and leaves the output empty.
    service->Signer = signWith(holder);
    std::string signature;
    EXPECT_THROW(service->SignHash(Sha256("d"), signature), QOException);
    EXPECT_TRUE(signature.empty());
}

TEST(HsmServicesTest, SignServicesAreCertificateServicesWithTheirDescriptions) {
    const auto sign = Make<TQOServiceOrvantaSign>();
    // The remote sign service counts as both a sign service and a certificate service; the base
    // class falls back to a generic description.
    EXPECT_TRUE(sign->IsSignService());
    EXPECT_TRUE(sign->IsCertificateService());
    EXPECT_EQ(sign->GetDescription(), "Firma remota");
    EXPECT_EQ(Make<TQOHSMBaseService>()->GetDescription(), "Servizio sconosciuto");
}

} // namespace
} // namespace qo
