/*
 * Gathers credentials for remote HSM services in a fixed chain: the session parameters, then the
 * host's credentials event, then a dialog through the UI port. AskInTurn runs the first two steps
 * and opens the dialog only when neither answered. The generic services and the maker's service
 * differ only in that dialog and in whether the OTP device id comes from the parameters. The
 * start-up step installs the generic entry point in the service links, and the shut-down step
 * clears it.
 */
#include "services/remote_signing/remote_credentials.h"

#include "common/secure_wipe.h"
#include "common/text_utils.h"
#include "core/messages/ui_port.h"
#include "core/session/params.h"
#include "core/session/session.h"
#include "services/remote_signing/orvanta_sign_credentials_state.h"
#include "services/registry/service_links.h"

namespace qo {

namespace {

// Supplied ends the chain with true and Cancelled with false; AskDialog falls through to the
// dialog.
enum class THostAnswer { Supplied, Cancelled, AskDialog };

// The parameters' credentials answer by themselves.
bool ParametersComplete(TQOHSMCredentialFields fields, const TQOHSMCredentials& credentials) {
    // For example, with the password and OTP fields asked, a password "x" and a blank OTP give
    // false, so the dialog opens prefilled.
    if (IsBlank(credentials.User)) {
        return false;
    }
    if (fields == 0) {
        return true;
    }
    if (!(fields & cfOtp)) {
        return !IsBlank(credentials.Password);
    }
    // An OTP goes with the password even when the password field is not asked.
    return !IsBlank(credentials.Password) && !IsBlank(credentials.Otp);
}

// Steps 1 and 2: the parameters, then the host.
THostAnswer AskParametersAndHost(TQoMemorySession& session, const TQOHSMCredentialsUI& ui,
                                 TQOHSMCredentials& credentials, bool withOtpId) {
    const TParamsEx& params = session.ParamsEx();
    std::string user = params.GetUsernameRS();
    // A non-empty UsernameRS alone decides this branch; the host event is then never consulted,
    // even when the values are incomplete.
    if (!user.empty()) {
        ReplaceSecret(credentials.User, std::move(user));
        ReplaceSecret(credentials.Password, params.GetPasswordRS());
        ReplaceSecret(credentials.Otp, params.GetOtpRS());
        if (withOtpId) {
            // Only the maker's service takes the device id from the parameters.
            credentials.OtpId = params.GetOtpRSId();
        }
        return ParametersComplete(ui.Fields, credentials) ? THostAnswer::Supplied : THostAnswer::AskDialog;
    }
    const TCredentialsRequestEvent event = session.GetOnCredentialsRequest();
    if (!event) {
        return THostAnswer::AskDialog;
    }
    // The host works on a copy, so a cancelled or unhandled request leaves the caller's
    // credentials untouched.
    TQOHSMCredentials given = credentials;
    bool cancelled = false;
    bool handled = false;
    event(session, given.User, given.Password, given.Otp, cancelled, handled);
    if (!handled) {
        return THostAnswer::AskDialog;
    }
    if (cancelled) {
        return THostAnswer::Cancelled;
    }
    // The event has no slot for the OTP device, so the caller's id is kept.
    given.OtpId = credentials.OtpId;
    credentials = given;
    return THostAnswer::Supplied;
}

bool ShowRemoteCredentialsDialog(TQoMemorySession& session, const TQOHSMCredentialsUI& ui,
                                 TQOHSMCredentials& credentials) {
    IUiPort* port = GetUiPort();
    if (!port) {
        LogNoUiPort("Remote service credentials");
        return false;
    }
    RemoteCredentialsRequest request;
    request.Session = &session;
    request.PasswordShown = (ui.Fields & cfPassword) != 0;
    request.OtpShown = (ui.Fields & cfOtp) != 0;
    request.UserCaption = ui.UserCaption;
    request.PasswordCaption = ui.PasswordCaption;
    request.OtpCaption = ui.OtpCaption;
    request.User = credentials.User;
    request.Password = credentials.Password;
    // The request holds its own copy of the password; the wiper is bound to that copy until the
    // dialog returns.
    const TStringWiper wipePassword(request.Password);
    return port->ShowRemoteCredentials(request, credentials.User, credentials.Password, credentials.Otp);
}

// The parameters, the host, then the dialog that showDialog opens.
template <typename ShowDialog>
bool AskInTurn(TQoMemorySession* session, const TQOHSMCredentialsUI& ui, TQOHSMCredentials& credentials, bool withOtpId,
               ShowDialog showDialog) {
    // Lives across the whole chain, so the parameters, the host and the dialog all see the same
    // session.
    const TSessionOrTemporary current(session);
    switch (AskParametersAndHost(*current, ui, credentials, withOtpId)) {
    case THostAnswer::Supplied:
        return true;
    case THostAnswer::Cancelled:
        return false;
    case THostAnswer::AskDialog:
        break;
    }
    return showDialog(*current);
}

} // namespace

bool AskRemoteServiceCredentials(TQoMemorySession* session, const TQOHSMCredentialsUI& ui,
                                 TQOHSMCredentials& credentials) {
    return AskInTurn(session, ui, credentials, false,
                     [&](TQoMemorySession& current) { return ShowRemoteCredentialsDialog(current, ui, credentials); });
}

bool ShowOrvantaSignCredentials(TQOServiceOrvantaSign& service, TQoMemorySession* session,
                                const TQOHSMCredentialsUI& ui, TQOHSMCredentials& credentials) {
    return AskInTurn(session, ui, credentials, true, [&](TQoMemorySession& current) {
        // The state object lives only for this showing; its destructor frees the OTP devices it
        // fetched.
        TformQOServiceOrvantaSignCredentialsState dialog(service, current);
        return dialog.ShowModal(ui, credentials);
    });
}

bool AskRegistrationUser(ISessionForm* owner, TQoMemorySession* session, std::string& name) {
    IUiPort* port = GetUiPort();
    if (!port) {
        LogNoUiPort("Registration user");
        return false;
    }
    return port->AskRegistrationUser(RegistrationUserRequest{session, owner}, name);
}

void RemoteCredentialsStartUp() {
    // This overwrites whatever function was installed before.
    ServiceLinks().AskRemoteServiceCredentials = AskRemoteServiceCredentials;
}

void RemoteCredentialsShutDown() {
    ServiceLinks().AskRemoteServiceCredentials = nullptr;
}

} // namespace qo
