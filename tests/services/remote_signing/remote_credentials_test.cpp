/*
 * Tests AskRemoteServiceCredentials, which fills a TQOHSMCredentials for a remote signing service
 * from one of three sources: the session parameters UsernameRS, PasswordRS and OtpRS, the
 * session's OnCredentialsRequest hook, or the fake UI's credentials dialog. Each case builds a
 * fresh test::SessionEnvironment and scripts the dialog's answer with AnswerRemoteCredentials. It
 * then checks three things: the return value, the dialog requests recorded in
 * RemoteCredentialsRequests, and the credentials left behind. A nullopt answer acts as a cancelled
 * dialog, so any call that reaches the dialog then returns false.
 */
#include "services/remote_signing/remote_credentials.h"

#include "core/session/params.h"
#include "core/session/session.h"
#include "support/session_environment.h"

#include <gtest/gtest.h>

namespace qo {
namespace {

// Builds a UI description that asks for the given fields and leaves every caption at its default.
TQOHSMCredentialsUI FieldsUi(TQOHSMCredentialFields fields) {
    TQOHSMCredentialsUI ui;
    ui.Fields = fields;
    return ui;
}

TEST(RemoteCredentialsTest, TheParametersAnswerWhenTheyHoldEveryFieldAskedElseTheDialogOpensWithThem) {
    struct Case {
        TQOHSMCredentialFields fields;
        const char* user;
        const char* password;
        const char* otp;
        bool answered;
    };
    // A blank value counts as missing, so a user of one space or an OTP of one space sends the
    // call to the dialog. With no fields asked, a user alone is enough. Each asked field also
    // needs its own parameter.
    const Case cases[] = {
        {0, "u", "", "", true},
        {0, " ", "p", "1", false},
        {cfPassword, "u", "", "", false},
        {cfPassword, "u", "p", "", true},
        {cfOtp, "u", "", "1", false}, // the OTP goes with a password even when none is asked
        {cfOtp, "u", "p", "1", true},
        {cfPassword | cfOtp, "u", "p", " ", false},
        {cfPassword | cfOtp, "u", "p", "1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fields) + " [" + c.user + "|" + c.password + "|" + c.otp + "]");
        test::SessionEnvironment environment;
        TParamsEx& params = environment.Session().ParamsEx();
        params.SetValue("UsernameRS", c.user);
        params.SetValue("PasswordRS", c.password);
        params.SetValue("OtpRS", c.otp);
        // Every dialog here cancels, so answered equals the return value and any case that opens
        // the dialog returns false.
        environment.Ui().AnswerRemoteCredentials(std::nullopt);
        TQOHSMCredentials credentials;
        EXPECT_EQ(AskRemoteServiceCredentials(&environment.Session(), FieldsUi(c.fields), credentials), c.answered);
        // The dialog opens at most once, and only when the parameters fall short.
        EXPECT_EQ(environment.Ui().RemoteCredentialsRequests.size(), c.answered ? 0u : 1u);
        if (!c.answered) {
            const RemoteCredentialsRequest& request = environment.Ui().RemoteCredentialsRequests[0];
            EXPECT_EQ(request.User, c.user);
            // The password and OTP boxes are shown only for the fields set in the UI description.
            EXPECT_EQ(request.PasswordShown, (c.fields & cfPassword) != 0);
            EXPECT_EQ(request.OtpShown, (c.fields & cfOtp) != 0);
        }
        // The user from the parameters reaches the credentials whether or not the dialog was
        // cancelled.
        EXPECT_EQ(credentials.User, c.user);
    }
}

TEST(RemoteCredentialsTest, TheHostAnswersWhenItHandlesTheRequestAndOtherwiseTheDialogAsks) {
    struct Case {
        bool handled;
        bool cancelled;
        bool result;
        const char* user;
    };
    // Handled and not cancelled takes the hook's values. Handled and cancelled returns false and
    // keeps the old user, even though the hook wrote "host". Not handled falls through to the
    // dialog, which answers "typed".
    const Case cases[] = {
        {true, false, true, "host"},
        {true, true, false, "kept"},
        {false, false, true, "typed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.handled) + std::to_string(c.cancelled));
        test::SessionEnvironment environment;
        environment.Session().OnCredentialsRequest = [&](TQoMemorySession&, std::string& user, std::string& password,
                                                         std::string& otp, bool& cancelled, bool& handled) {
            // The hook receives the user already held in the credentials rather than an empty
            // string.
            EXPECT_EQ(user, "kept");
            user = "host";
            password = "host-pw";
            otp = "host-otp";
            cancelled = c.cancelled;
            handled = c.handled;
        };
        environment.Ui().AnswerRemoteCredentials(test::FakeCredentialsAnswer{"typed", "typed-pw", "typed-otp"});
        TQOHSMCredentials credentials;
        credentials.User = "kept";
        credentials.OtpId = 3;
        EXPECT_EQ(AskRemoteServiceCredentials(&environment.Session(), FieldsUi(cfPassword | cfOtp), credentials),
                  c.result);
        EXPECT_EQ(environment.Ui().RemoteCredentialsRequests.size(), c.handled ? 0u : 1u);
        EXPECT_EQ(credentials.User, c.user);
        // OtpId comes out of every path unchanged.
        EXPECT_EQ(credentials.OtpId, 3);
    }
}

TEST(RemoteCredentialsTest, TheDialogShowsTheCaptionsAndACancelLeavesTheCredentials) {
    test::SessionEnvironment environment;
    TQOHSMCredentialsUI ui = FieldsUi(cfOtp);
    ui.UserCaption = "Codice cliente";
    ui.OtpCaption = "Codice OTP";
    TQOHSMCredentials credentials;
    credentials.User = "mario";
    credentials.Password = "pw";
    environment.Ui().AnswerRemoteCredentials(std::nullopt);
    EXPECT_FALSE(AskRemoteServiceCredentials(&environment.Session(), ui, credentials));
    EXPECT_EQ(credentials.User, "mario");
    EXPECT_EQ(credentials.Password, "pw");
    // Captions reach the dialog as given, an unset password caption arrives empty, and the
    // password already held is prefilled.
    const RemoteCredentialsRequest& request = environment.Ui().RemoteCredentialsRequests.at(0);
    EXPECT_EQ(request.UserCaption, "Codice cliente");
    EXPECT_EQ(request.PasswordCaption, "");
    EXPECT_EQ(request.OtpCaption, "Codice OTP");
    EXPECT_EQ(request.Password, "pw");

    // A second call on the same credentials: an answer replaces the user, sets the OTP and makes
    // the call return true.
    environment.Ui().AnswerRemoteCredentials(test::FakeCredentialsAnswer{"luigi", "", "123456"});
    EXPECT_TRUE(AskRemoteServiceCredentials(&environment.Session(), ui, credentials));
    EXPECT_EQ(credentials.User, "luigi");
    EXPECT_EQ(credentials.Otp, "123456");
}

} // namespace
} // namespace qo
