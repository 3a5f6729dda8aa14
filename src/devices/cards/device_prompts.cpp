/*
 * Answers the signing flow's questions. SelectCertificate filters the device's store entries by
 * name pattern and key usage, then decides by index, by silent mode or through the
 * certificate-choice dialog. RequestPin and RequestCertPassword try a parameter secret first, then
 * the host's password event through AskHost, then a UI-port dialog. Only one of those sources
 * answers each call. ShowMangePin goes straight to the port.
 */
#include "devices/cards/device_prompts.h"

#include "common/certificate_helpers.h"
#include "common/program_log.h"
#include "common/qo_exception.h"
#include "common/reg_expr.h"
#include "common/secure_wipe.h"
#include "core/messages/message_layer.h"
#include "core/messages/ui_port.h"
#include "core/session/params.h"
#include "core/session/session.h"
#include "core/settings/setting_options.h"
#include "devices/cards/certificate_store.h"

#include <optional>
#include <string_view>
#include <vector>

namespace qo {

namespace {

// Message codes passed to ShowWarningByCode when a parameter PIN or password is asked for again.
constexpr int kWrongPinMessage = 109;
constexpr int kWrongCertPasswordMessage = 115;
constexpr std::string_view kRegExprSpecials = "^$.[()|?+*\\{]}";

// A plain name such as "A.B (1)" becomes "A\.B \(1\)", so its special characters lose their
// pattern meaning.
std::string EscapeRegExpr(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        if (kRegExprSpecials.find(c) != std::string_view::npos) {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

// Only QOException is rewrapped with the parameter's name; other exceptions pass through
// unchanged.
bool NameMatches(const std::string& pattern, const std::string& commonName) {
    try {
        return MatchesRegExpr(pattern, commonName);
    } catch (const QOException& error) {
        throw QOException("The parameter CertificateName is no usable regular expression: " +
                          std::string(error.what()));
    }
}

struct TChoice {
    // Points into the device's store and is valid as long as that entry.
    const TX509Certificate* Certificate;
    std::string Item;
};

// The host's password event, for the PIN and the key-store password alike. Answers nothing when the host has
// not handled the request.
std::optional<bool> AskHost(TQoMemorySession& session, std::string& value, bool retry) {
    const TPasswordRequestEvent event = session.GetOnPasswordRequest();
    if (!event) {
        return std::nullopt;
    }
    bool cancelled = false;
    bool handled = false;
    event(session, value, retry, cancelled, handled);
    if (!handled) {
        return std::nullopt;
    }
    // A handled request answers true unless the host also set cancelled.
    return !cancelled;
}

// A secret from the parameters: taken on the first request, reported as wrong on a retry.
bool TakeParameterSecret(TQoMemorySession& session, std::string& parameter, std::string& value, bool retry,
                         int wrongMessage) {
    // A retry means the parameter's secret was already rejected. Offering it again could only fail
    // the same way, so the call warns and gives up instead.
    if (retry) {
        ShowWarningByCode(&session, wrongMessage);
        return false;
    }
    WipeString(value);
    value = parameter;
    return true;
}

} // namespace

const TX509Certificate* SelectCertificate(TQoMemorySession& session, IDeviceCertificates& device, bool& cancelled,
                                          bool nonRepudiation, bool keyTest, bool keyEncipherment) {
    // A shared device answers with its session's certificate, ignoring the name, index and
    // filters; cancelled is then left as the caller set it.
    if (device.IsShared()) {
        if (const TX509Certificate* chosen = device.CurrentSessionCertificate()) {
            return chosen;
        }
    }
    const TParamsEx& params = session.ParamsEx();
    std::string name = params.GetCertificateName();
    if (!params.GetCertificateNameIsRegExpr()) {
        name = EscapeRegExpr(name);
    }
    const int index = params.GetCertificateIndex();
    // For example, CertificateIndex 2 with nonRepudiation true drops the usage filter, so the
    // index counts over every entry that passes the name.
    if (index > 0 || !name.empty()) {
        nonRepudiation = false;
        keyTest = false;
        keyEncipherment = false;
    }

    cancelled = false;
    TQOCertificateStore& store = device.GetCertStorage();
    std::vector<TChoice> choices;
    for (std::size_t entry = 0; entry < store.Count(); ++entry) {
        const TX509Certificate& certificate = store.Certificate(entry);
        const std::string commonName = SubjectNameEntry(certificate, NID_commonName);
        // The pattern is only matched when a name is set, and TestKeyPair only runs when keyTest
        // is on.
        if ((!name.empty() && !NameMatches(name, commonName)) || (nonRepudiation && !HasNonRepudiation(certificate)) ||
            (keyTest && !store.TestKeyPair(entry)) || (keyEncipherment && !HasKeyEncipherment(certificate))) {
            continue;
        }
        // The item reads "common name / organization", using the subject's entries.
        choices.push_back({&certificate, commonName + " / " + SubjectNameEntry(certificate, NID_organizationName)});
    }

    if (choices.empty()) {
        return nullptr;
    }
    // A single match wins even over the index: CertificateIndex 3 with one match returns that
    // match.
    if (choices.size() == 1) {
        return choices.front().Certificate;
    }
    if (index > 0) {
        // The index counts from 1 over the filtered choices: 2 of 3 gives choices[1]; 4 of 3 logs
        // and answers nullptr without setting cancelled.
        if (static_cast<std::size_t>(index) > choices.size()) {
            WriteLogLine("SelectCertificate: CertificateIndex " + std::to_string(index) + " is beyond the " +
                         std::to_string(choices.size()) + " certificates found");
            return nullptr;
        }
        return choices[static_cast<std::size_t>(index) - 1].Certificate;
    }
    // Silent mode (a log file name and no biometric data) takes the first match without asking.
    if (params.HasLogFileName() && !params.GetBiometricData()) {
        return choices.front().Certificate;
    }

    IUiPort* port = GetUiPort();
    if (!port) {
        LogNoUiPort("Certificate choice");
        // A missing UI port counts as a cancel.
        cancelled = true;
        return nullptr;
    }
    CertificateChoiceRequest request{&session, nullptr, {}};
    for (const TChoice& choice : choices) {
        request.Items.push_back(choice.Item);
    }
    int chosen = 0;
    // An answer outside the list is treated like a cancelled dialog.
    if (!port->ShowCertificateChoice(request, chosen) || chosen < 0 ||
        static_cast<std::size_t>(chosen) >= choices.size()) {
        cancelled = true;
        return nullptr;
    }
    return choices[static_cast<std::size_t>(chosen)].Certificate;
}

bool RequestPin(TQoMemorySession& session, std::string& pin, bool retry) {
    std::string parameter = session.ParamsEx().GetPin();
    const TStringWiper wipeParameter(parameter);
    if (!parameter.empty()) {
        return TakeParameterSecret(session, parameter, pin, retry, kWrongPinMessage);
    }
    // The host's answer, even false, ends the request; the dialog is only shown when the host has
    // no handler or leaves the request unhandled.
    if (const auto answer = AskHost(session, pin, retry)) {
        return *answer;
    }
    IUiPort* port = GetUiPort();
    if (!port) {
        LogNoUiPort("PIN");
        return false;
    }
    // The dialog is given the remembered reader name and the retry flag.
    const PinDialogRequest request{&session, nullptr, session.GetSettingOptions().GetGENERAL_LAST_READER(), retry};
    return port->ShowPinDialog(request, pin);
}

bool RequestCertPassword(TQoMemorySession& session, std::string& password, bool retry) {
    const TParamsEx& params = session.ParamsEx();
    // The device PIN stands in for a missing key-store password, as hosts have always relied on.
    std::string parameter = params.GetLocalStoragePassword();
    const TStringWiper wipeParameter(parameter);
    // For example, with no LocalStoragePassword but Pin "1234", the PIN is offered as the
    // password, and a retry warns with the key-store password message.
    if (parameter.empty()) {
        parameter = params.GetPin();
    }
    if (!parameter.empty()) {
        return TakeParameterSecret(session, parameter, password, retry, kWrongCertPasswordMessage);
    }
    if (const auto answer = AskHost(session, password, retry)) {
        return *answer;
    }
    IUiPort* port = GetUiPort();
    if (!port) {
        LogNoUiPort("Key-store password");
        return false;
    }
    return port->ShowCertPasswordDialog(CertPasswordDialogRequest{&session, nullptr}, password);
}

// Neither the parameters nor the host event are consulted; without a port the answer is false.
bool ShowMangePin(TQoMemorySession& session, int kind, std::string& oldOrPuk, std::string& newPin) {
    IUiPort* port = GetUiPort();
    if (!port) {
        LogNoUiPort("PIN change");
        return false;
    }
    return port->ShowMangePinDialog(MangePinDialogRequest{&session, nullptr, kind}, oldOrPuk, newPin);
}

} // namespace qo
