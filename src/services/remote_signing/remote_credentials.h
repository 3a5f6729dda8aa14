#pragma once

#include "services/registry/service_types.h"

#include <string>

namespace qo {

class ISessionForm;
class TQOServiceOrvantaSign;
class TQoMemorySession;

// Where the credentials of a remote HSM service come from, in this order:
//  1. the session's parameters, when "UsernameRS" is not empty: "UsernameRS", "PasswordRS" and "OtpRS" become
//     the credentials. They answer by themselves when (trimmed) the user name is not blank and the fields ask
//     for nothing more, or no OTP is asked and the password is not blank, or the OTP is asked and password
//     and OTP are both not blank; otherwise the dialog opens with them;
//  2. the session's OnCredentialsRequest, when the host has one: a handled request answers (cancelled: false,
//     else true with the three values it gave back); an unhandled one leaves the dialog to ask;
//  3. the dialog, with the user name and password given, the panels and captions of the fields asked.
// True when credentials were supplied; false, with the credentials as they were, when the user or the host
// cancelled. Without a session a temporary one stands in.
bool AskRemoteServiceCredentials(TQoMemorySession* session, const TQOHSMCredentialsUI& ui,
                                 TQOHSMCredentials& credentials);

// The same for the maker's remote signing service, with its own dialog (remote-device and OTP-device
// look-ups, the SMS request, the registration account) and the OTP device: the parameter "OtpRSId" (-1 when
// absent) in step 1, left as it is in step 2, the dialog's choice in step 3. The captions of ui are not used.
bool ShowOrvantaSignCredentials(TQOServiceOrvantaSign& service, TQoMemorySession* session,
                                const TQOHSMCredentialsUI& ui, TQOHSMCredentials& credentials);

// The account-name dialog, owned by the window given (none: no owner), filled with the name; true on OK with
// the name as entered.
bool AskRegistrationUser(ISessionForm* owner, TQoMemorySession* session, std::string& name);

// The start-up step of the remote-service credentials: every HSM service that keeps the base AskCredentials
// asks through AskRemoteServiceCredentials. The shut-down step withdraws it.
void RemoteCredentialsStartUp();
void RemoteCredentialsShutDown();

} // namespace qo
