#pragma once

#include "core/messages/ui_port.h"
#include "core/texts/translation_catalogue.h"
#include "services/registration/quillora_services_types.h"
#include "services/registry/service_types.h"

#include <memory>
#include <optional>
#include <string>

namespace qo {

class IQuilloraServices;
class ISessionForm;
class TQOServiceOrvantaSign;
class TQoMemorySession;

// The line of a remote device in the look-up: its name, IDS_0, the first day of its certificate, IDS_1, the
// last day, ")"; the days as dd/mm/yyyy with the system's date separator, the service's own calendar dates.
std::string RemoteDeviceLine(const Translator& lang, const ra::dispRemota& device);
// The line of an OTP device: its id, then ": " and the description, ", " and the maker, ", " and the serial,
// each only when not empty (the maker and serial only after a description).
std::string OtpDeviceLine(const ra::dispOTP& device);
// A chosen remote-device line: the part before its first "(" with blanks trimmed; a text without "(" whole.
std::string RemoteDeviceName(const std::string& line);

// What the remote signing service's credentials window knows and decides, without the window: the service
// asking, the OTP devices (fetched from the registration service at most once per window), and the window's
// handlers. The window itself is shown through the UI port's ShowOrvantaSignCredentials, whose request carries
// the handlers. Look-ups go to the registration service at the service's "Url2" (its own address when
// blank) under the account "Username2"; their failures leave the handlers.
class TformQOServiceOrvantaSignCredentialsState {
public:
    // The service and the session are borrowed for the life of the state.
    TformQOServiceOrvantaSignCredentialsState(TQOServiceOrvantaSign& service, TQoMemorySession& session);
    ~TformQOServiceOrvantaSignCredentialsState();
    TformQOServiceOrvantaSignCredentialsState(const TformQOServiceOrvantaSignCredentialsState&) = delete;
    TformQOServiceOrvantaSignCredentialsState& operator=(const TformQOServiceOrvantaSignCredentialsState&) = delete;

    TQOServiceOrvantaSign* Service;
    // None until fetched.
    std::optional<ra::Array_Of_dispOTP> OtpDevices;
    // True while the window is filled: a change of the OTP device then decides nothing.
    bool Loading = true;

    // Shows the window with the panels of ui's fields, the user name, password and OTP device of the
    // credentials; on OK the edits and the OTP device replace them and the answer is true.
    bool ShowModal(const TQOHSMCredentialsUI& ui, TQOHSMCredentials& credentials);

    // The window's handlers.
    // Ends the loading; the device look-up shows unless the service is the automatic one; OK and the focus
    // as the edits and their panels are. The window then runs the OTP device's change once (editOtpTypeChange)
    // when its OTP panel shows, so that a failed look-up there leaves the rest as decided here.
    OrvantaSignShowing FormShow(const CredentialsEditState& edits);
    // Frees the OTP devices.
    void FormDestroy();
    static bool editUserChange(const CredentialsEditState& edits);
    // The user's remote devices (asking for the account first when "Username2" is blank; none when that is
    // cancelled), one line each; the name of the line chosen.
    std::optional<std::string> buttonDeviceLockUpClick(ISessionForm& window, const std::string& user);
    // The OTP devices, one line each; the id of the device chosen.
    std::optional<int> buttonOTPLockUpClick(ISessionForm& window, int otpType);
    // The OTP devices of the account "Username2": none for a blank one; asked for once.
    const ra::Array_Of_dispOTP& GetOtpDevices();
    // Asks the registration service to send the OTP device's code by SMS.
    void buttonSendSMSClick(int otpType);
    void buttonSettingsClick(ISessionForm& window);
    // The account dialog for "Username2", which is stored on OK; true on OK.
    bool EditUsername2(ISessionForm* window);
    // Whether "Invia SMS" shows: the first OTP device of that id is described as "SMS" (any letter case).
    bool editOtpTypeChange(int otpType);

private:
    std::unique_ptr<IQuilloraServices> RegistrationService() const;
    // Asks for the account when "Username2" is blank; false when that is cancelled.
    bool EnsureUsername2(ISessionForm& window);

    TQoMemorySession& session_;
    Translator lang_;
    const ra::Array_Of_dispOTP noDevices_;
};

} // namespace qo
