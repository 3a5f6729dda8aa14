/*
 * Tests the credential and signing behaviour of the HSM service classes with no server. Services
 * are made directly through CreateService from a fixed setup. One test subclass asks for no field
 * beyond the user name, and another scripts what Sign returns or throws. The tests check which
 * credential fields each class requires, when RequestCredentials calls the
 * AskRemoteServiceCredentials hook in ServiceLinks, and how SignHash treats the one-time password
 * around Sign.
 */
#include "services/hsm_services.h"

#include "common/qo_exception.h"
#include "services/orvanta_sign_service.h"
#include "services/service_links.h"
#include "support/settings_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qo {
namespace {

// A service that asks for no field but the user name, and one whose signature is scripted.
class UserOnlyService : public TQOHSMBaseService {
public:
    using TQOHSMBaseService::TQOHSMBaseService;
    // No field flags are set, yet the cases below show that a blank user name is still incomplete
    // for this class.
    TQOHSMCredentialFields GetCredentialsKind() const override { return 0; }
};

class ScriptedSignService : public TQOHSMSignService {
public:
    using TQOHSMSignService::TQOHSMSignService;
    // The "sig:" prefix lets the test see that the signature came from this Sign.
    bool Sign(const std::string& hash, std::string& signature) override {
        if (Throws) {
            throw std::runtime_error("remote call failed");
        }
        signature = "sig:" + hash;
        return Answer;
    }
    bool Throws = false;
    bool Answer = true;
};

// The cast is static, so T must be the class that CreateService<T> builds.
template <typename T> std::shared_ptr<T> Make() {
    return std::static_pointer_cast<T>(CreateService<T>(TServiceSetup{nullptr, nullptr, "S", "S", "", true}));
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
    // Traced cases: the base class needs a password and an OTP that is not blank, and whitespace
    // counts as blank, while an empty user passes. Before loading its certificates, a certificate
    // service needs only the password. Once loaded, an empty OTP makes it incomplete.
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
        // The loaded flag is reset on each pass, so every row sees its own state; it only affects
        // the certificate rows.
        certificates->SetCertificatesLoaded(c.loaded);
        EXPECT_EQ(c.service->CredentialsIncomplete(c.credentials), c.incomplete)
            << c.service->Class().Name << " " << c.loaded << " [" << c.credentials.User << "|" << c.credentials.Password
            << "|" << c.credentials.Otp << "]";
    }
}

// The first RequestCredentials call asks through the hook, and the second reuses the stored
// answer, so asked stays at 1. The hook sees only cfPassword because certificates are not loaded.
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
    EXPECT_EQ(service->RequestCredentials().Password, "pw");
    EXPECT_EQ(service->RequestCredentials().User, "mario");
    EXPECT_EQ(asked, 1);

    // ClearCredentials resets OtpId to -1. A cancelled ask then returns credentials that are empty
    // and incomplete.
    service->ClearCredentials();
    EXPECT_EQ(service->GetCredentials().OtpId, -1);
    answer = false;
    const TQOHSMCredentials cancelled = service->RequestCredentials();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(cancelled.User.empty());
    EXPECT_TRUE(service->CredentialsIncomplete(cancelled));

    // With no hook installed, RequestCredentials returns incomplete credentials instead of
    // throwing.
    ServiceLinks().AskRemoteServiceCredentials = nullptr;
    EXPECT_TRUE(service->CredentialsIncomplete(service->RequestCredentials()));
}

// When Sign throws, the OTP survives. When Sign returns false, the OTP is cleared and then a
// QOException marked as already reported is thrown. On success the OTP is cleared while the user,
// the password and OtpId remain.
TEST(HsmServicesTest, SignHashDropsTheOtpOnlyWhenSignReturns) {
    const auto service = Make<ScriptedSignService>();
    service->StoredCredentials() = Credentials("u", "p", "111");
    service->StoredCredentials().OtpId = 4;
    std::string signature;

    service->Throws = true;
    EXPECT_THROW(service->SignHash("h", signature), std::runtime_error);
    EXPECT_EQ(service->GetCredentials().Otp, "111");

    // A signature that Sign did not make raises (after the OTP went), marked as shown to the user already.
    service->Throws = false;
    service->Answer = false;
    try {
        service->SignHash("h", signature);
        ADD_FAILURE() << "a failed signature answered";
    } catch (const QOException& error) {
        EXPECT_TRUE(error.AlreadyReported());
    }
    EXPECT_EQ(service->GetCredentials().Otp, "");

    service->StoredCredentials().Otp = "222";
    service->Answer = true;
    EXPECT_TRUE(service->SignHash("h", signature));
    EXPECT_EQ(signature, "sig:h");
    const TQOHSMCredentials left = service->GetCredentials();
    EXPECT_EQ(left.Otp, "");
    EXPECT_EQ(left.User, "u");
    EXPECT_EQ(left.Password, "p");
    EXPECT_EQ(left.OtpId, 4);
}

// A sign service also reports itself as a certificate service. The base class falls back to a
// generic description.
TEST(HsmServicesTest, SignServicesAreCertificateServicesWithTheirDescriptions) {
    const auto sign = Make<TQOServiceOrvantaSign>();
    EXPECT_TRUE(sign->IsSignService());
    EXPECT_TRUE(sign->IsCertificateService());
    EXPECT_EQ(sign->GetDescription(), "Firma remota");
    EXPECT_EQ(Make<TQOHSMBaseService>()->GetDescription(), "Servizio sconosciuto");
}

} // namespace
} // namespace qo
