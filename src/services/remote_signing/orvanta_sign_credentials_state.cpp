/*
 * Backs the remote signing service's credentials window with state and handlers, while the UI port
 * draws the window itself. ShowModal packs the session, the starting user, password and OTP
 * device, and lambdas bound to this object into a request. It hands the request to the port and
 * frees the cached OTP devices when the port returns. The handlers reach the registration service
 * under the account Username2, asking for that account first when it is blank. The OTP devices are
 * fetched once and shared by the OTP look-up and the OTP-type change.
 */
#include "services/remote_signing/orvanta_sign_credentials_state.h"

#include "common/date_utils.h"
#include "common/secure_wipe.h"
#include "common/text_utils.h"
#include "core/messages/message_dialogs.h"
#include "core/session/session_language.h"
#include "services/remote_signing/orvanta_sign_service.h"
#include "services/registration/quillora_services.h"
#include "services/remote_signing/remote_credentials.h"

#include <chrono>

namespace qo {

namespace {

// The catalogue table behind lang_'s IDS_ texts; the constructor builds the Translator on it
// before applying the session's language.
constexpr char kTable[] = "TformQOServiceOrvantaSignCredentials";
// The operation that the SMS asks a code for.
constexpr char kSmsOperation[] = "firmare";

// Blank when the service gave no date; otherwise the local time is floored to whole days, so only
// the calendar date is formatted and the time of day never shows.
std::string DayText(const std::optional<TSoapDateTime>& time) {
    using namespace std::chrono;
    return time ? FormatShortDate(year_month_day(floor<days>(time->LocalTime()))) : std::string();
}

} // namespace

std::string RemoteDeviceLine(const Translator& lang, const ra::dispRemota& device) {
    // A missing name or date becomes empty text rather than failing, so every device still yields
    // a line.
    return device.nDispRemota.value_or("") + std::string(lang.Text("IDS_0")) + DayText(device.dataInizioCert) +
           std::string(lang.Text("IDS_1")) + DayText(device.dataFineCert) + ")";
}

std::string OtpDeviceLine(const ra::dispOTP& device) {
    // For example, id 3 with description "Token", no maker and serial "A1" gives "3: Token, A1";
    // id 4 with a maker but no description gives just "4".
    std::string line = std::to_string(device.idOtp);
    const std::string description = device.descrizione.value_or("");
    if (!description.empty()) {
        line += ": " + description;
        if (!device.fornitore.value_or("").empty()) {
            line += ", " + *device.fornitore;
        }
        if (!device.seriale.value_or("").empty()) {
            line += ", " + *device.seriale;
        }
    }
    return line;
}

std::string RemoteDeviceName(const std::string& line) {
    const std::size_t bracket = line.find('(');
    // For example, "Dev1 (x" gives "Dev1". A text without "(" comes back untouched and untrimmed.
    return bracket == std::string::npos ? line : std::string(Trim(std::string_view(line).substr(0, bracket)));
}

TformQOServiceOrvantaSignCredentialsState::TformQOServiceOrvantaSignCredentialsState(TQOServiceOrvantaSign& service,
                                                                                     TQoMemorySession& session)
    : Service(&service), session_(session), lang_(kTable) {
    SetLanguageFromSession(session_, lang_);
}

TformQOServiceOrvantaSignCredentialsState::~TformQOServiceOrvantaSignCredentialsState() {
    // Frees the cache here too, so it is released even when ShowModal was never called or did not
    // reach its own FormDestroy.
    FormDestroy();
}

bool TformQOServiceOrvantaSignCredentialsState::ShowModal(const TQOHSMCredentialsUI& ui,
                                                          TQOHSMCredentials& credentials) {
    // Without a port nothing is asked, and the credentials stay as they were, the same as a
    // cancel.
    IUiPort* port = GetUiPort();
    if (!port) {
        LogNoUiPort("Remote signing credentials");
        return false;
    }
    // Reset so that a second showing on the same object starts in the loading state again.
    Loading = true;
    OrvantaSignCredentialsRequest request;
    request.Session = &session_;
    request.PasswordShown = (ui.Fields & cfPassword) != 0;
    request.OtpShown = (ui.Fields & cfOtp) != 0;
    request.User = credentials.User;
    request.Password = credentials.Password;
    // The request holds its own copy of the password; the wiper is bound to that copy for the rest
    // of this call.
    const TStringWiper wipePassword(request.Password);
    request.OtpType = credentials.OtpId;
    // The lambdas capture this, so the port may call them only while ShowModal runs.
    request.FormShow = [this](const CredentialsEditState& edits) {
        return FormShow(edits);
    };
    // The handler is static, so it is passed as it is, without binding.
    request.EditUserChange = editUserChange;
    request.DeviceLookUp = [this](ISessionForm& window, const std::string& user) {
        return buttonDeviceLockUpClick(window, user);
    };
    request.OtpLookUp = [this](ISessionForm& window, int otpType) {
        return buttonOTPLockUpClick(window, otpType);
    };
    request.OtpTypeChange = [this](int otpType) {
        return editOtpTypeChange(otpType);
    };
    request.SendSms = [this](int otpType) {
        buttonSendSMSClick(otpType);
    };
    request.Settings = [this](ISessionForm& window) {
        buttonSettingsClick(window);
    };
    const bool confirmed = port->ShowOrvantaSignCredentials(request, credentials.User, credentials.Password,
                                                            credentials.Otp, credentials.OtpId);
    // Dropping the cache after every showing makes the next showing fetch the OTP devices again.
    FormDestroy();
    return confirmed;
}

OrvantaSignShowing TformQOServiceOrvantaSignCredentialsState::FormShow(const CredentialsEditState& edits) {
    Loading = false;
    OrvantaSignShowing showing;
    // InheritsFrom follows the class chain, so the automatic variant hides the device look-up.
    showing.DeviceLookUpVisible = !Service->InheritsFrom(TQOServiceOrvantaAutomaticSign::ClassInfo);
    showing.OkEnabled = editUserChange(edits);
    showing.Focus = FirstBlankCredentialsEdit(edits);
    return showing;
}

void TformQOServiceOrvantaSignCredentialsState::FormDestroy() {
    OtpDevices.reset();
}

bool TformQOServiceOrvantaSignCredentialsState::editUserChange(const CredentialsEditState& edits) {
    return CredentialsOkEnabled(edits);
}

std::unique_ptr<IQuilloraServices> TformQOServiceOrvantaSignCredentialsState::RegistrationService() const {
    // Each call builds a new client at the address from Url2.
    return std::make_unique<IQuilloraServices>(Service->CreateHTTPRIO(kQuilloraServicesPort, Service->GetUrl2()));
}

bool TformQOServiceOrvantaSignCredentialsState::EnsureUsername2(ISessionForm& window) {
    // Short-circuits, so the account dialog opens only for a blank Username2; cancelling it fails
    // the look-up.
    return !IsBlank(Service->GetUsername2()) || EditUsername2(&window);
}

std::optional<std::string> TformQOServiceOrvantaSignCredentialsState::buttonDeviceLockUpClick(ISessionForm& window,
                                                                                              const std::string& user) {
    if (!EnsureUsername2(window)) {
        return std::nullopt;
    }
    std::vector<std::string> lines;
    // The list belongs to the account Username2; the user typed in the window only preselects the
    // line.
    for (const ra::dispRemota& device : RegistrationService()->getDispositiviFirmaRemota(Service->GetUsername2())) {
        lines.push_back(RemoteDeviceLine(lang_, device));
    }
    // Starts as the typed user so the list can preselect it; on OK the list writes the chosen line
    // into it.
    std::string chosen = user;
    if (!ShowListLockUp(&window, &session_, std::string(lang_.Text("IDS_2")), std::string(lang_.Text("IDS_3")), lines,
                        chosen)) {
        return std::nullopt;
    }
    return RemoteDeviceName(chosen);
}

std::optional<int> TformQOServiceOrvantaSignCredentialsState::buttonOTPLockUpClick(ISessionForm& window, int otpType) {
    if (!EnsureUsername2(window)) {
        return std::nullopt;
    }
    const ra::Array_Of_dispOTP& devices = GetOtpDevices();
    std::vector<std::string> lines;
    for (const ra::dispOTP& device : devices) {
        lines.push_back(OtpDeviceLine(device));
    }
    // A negative type means no device and preselects nothing; type 5 preselects "5".
    std::string chosen = otpType < 0 ? std::string() : std::to_string(otpType);
    if (!ShowListLockUp(&window, &session_, std::string(lang_.Text("IDS_4")), std::string(lang_.Text("IDS_5")), lines,
                        chosen)) {
        return std::nullopt;
    }
    // lines was filled in the same order as devices, so an index into one indexes the other. The
    // match ignores letter case, the first one wins, and a text matching no line gives no device.
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (SameText(lines[index], chosen)) {
            return devices[index].idOtp;
        }
    }
    return std::nullopt;
}

const ra::Array_Of_dispOTP& TformQOServiceOrvantaSignCredentialsState::GetOtpDevices() {
    // A blank account returns the empty member without caching, so a later call made after
    // Username2 is set still fetches. The returned reference lasts until FormDestroy resets the
    // cache.
    if (!OtpDevices) {
        const std::string username = Service->GetUsername2();
        if (IsBlank(username)) {
            return noDevices_;
        }
        OtpDevices = RegistrationService()->getOtp(username, true, false, false);
    }
    return *OtpDevices;
}

void TformQOServiceOrvantaSignCredentialsState::buttonSendSMSClick(int otpType) {
    // The request names kSmsOperation as the operation that the code is for.
    RegistrationService()->sendOtpSms("", otpType, kSmsOperation);
}

void TformQOServiceOrvantaSignCredentialsState::buttonSettingsClick(ISessionForm& window) {
    // The answer is ignored, and the cached OTP devices are kept, so the OTP list stays as fetched
    // until the window closes.
    EditUsername2(&window);
}

bool TformQOServiceOrvantaSignCredentialsState::EditUsername2(ISessionForm* window) {
    std::string name = Service->GetUsername2();
    // The dialog starts with the stored name; on cancel nothing is written.
    if (!AskRegistrationUser(window, &session_, name)) {
        return false;
    }
    Service->SetUsername2(name);
    return true;
}

bool TformQOServiceOrvantaSignCredentialsState::editOtpTypeChange(int otpType) {
    // While the window is being filled the answer is false, so the SMS button stays hidden.
    if (Loading) {
        return false;
    }
    // This may trigger the one fetch of the devices. An id found in no device gives false.
    for (const ra::dispOTP& device : GetOtpDevices()) {
        if (device.idOtp == otpType) {
            return SameText(device.descrizione.value_or(""), "SMS");
        }
    }
    return false;
}

} // namespace qo
