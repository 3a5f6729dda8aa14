// The device side of a renewal as the main window runs it: the progress window and the status texts around
// the device layer's clearing, key pairs, requests and writing.

#include "app/data_module.h"
#include "app/main_window_state.h"
#include "common/qo_exception.h"
#include "common/scope_exit.h"
#include "common/text_utils.h"
#include "core/messages/progress.h"
#include "devices/cards/renewal_device.h"

#include <algorithm>

namespace qo {

namespace {

// Shown in the progress window while the device is cleared and written.
constexpr char kKeepDeviceText[] = "Attenzione non rimuovere il dispositivo";

// A content without a purpose has none. Every purpose other than DS counts as CNS.
std::optional<TRenewPurpose> PurposeOf(const ra::smartCardContent& content) {
    if (!content.purpose) {
        return std::nullopt;
    }
    return *content.purpose == ra::contentPurpose::DS ? rpDS : rpCNS;
}

// NetLink and a missing type both map to Other.
TDeviceObjectKind KindOf(const ra::smartCardObject& object) {
    if (!object.objectType) {
        return TDeviceObjectKind::Other;
    }
    switch (*object.objectType) {
    case ra::objectType::X509Cert:
        return TDeviceObjectKind::Certificate;
    case ra::objectType::PersonalData:
        return TDeviceObjectKind::PersonalData;
    case ra::objectType::Image:
        return TDeviceObjectKind::Image;
    case ra::objectType::NetLink:
        break;
    }
    return TDeviceObjectKind::Other;
}

// The service's contents in the device layer's terms.
std::vector<TDeviceContent> DeviceContents(const ra::Array_Of_smartCardContent& contents) {
    std::vector<TDeviceContent> converted;
    for (const ra::smartCardContent& content : contents) {
        TDeviceContent& device = converted.emplace_back();
        device.Purpose = PurposeOf(content);
        for (const ra::smartCardObject& object : content.objects) {
            // An object with no content becomes an empty byte string rather than being skipped, so
            // each converted content keeps as many objects as the service sent.
            device.Objects.push_back({KindOf(object), object.content ? object.content->Bytes : std::string()});
        }
    }
    return converted;
}

} // namespace

// Sets ds and cns when any entry names DS or CNS, compared with SameText. Other names are ignored.
void TqocaMainState::RenewPurposes(const std::vector<std::string>& purposes, bool& ds, bool& cns) {
    const auto names = [&](std::string_view name) {
        return std::ranges::any_of(purposes, [&](const std::string& purpose) { return SameText(purpose, name); });
    };
    ds = names("DS");
    cns = names("CNS");
}

// Sets the same flags from the purposes of the contents. A content without a purpose sets neither
// flag.
void TqocaMainState::ContentPurposes(const ra::Array_Of_smartCardContent& contents, bool& ds, bool& cns) {
    ds = std::ranges::any_of(contents, [](const ra::smartCardContent& c) { return PurposeOf(c) == rpDS; });
    cns = std::ranges::any_of(contents, [](const ra::smartCardContent& c) { return PurposeOf(c) == rpCNS; });
}

void TqocaMainState::ClearTokenObjects(bool deleteKeys, const TRenewalScope& scope) {
    TRenewalDevice device(GetTDM(session_).GetDeviceSession());
    // From the first deletion on, a failure must say that the old certificates may be gone.
    deviceCleared_ = true;
    device.ClearTokenObjects(deleteKeys, scope);
}

// Clears the device for the chosen purposes, then makes one key pair and request per purpose, DS
// before CNS, and appends them to requests. The progress window is hidden on every exit, including
// an exception.
void TqocaMainState::BuildRequests(bool ds, bool cns, ra::Array_Of_csr& requests) {
    ShowProgress(&session_, kKeepDeviceText, true, true);
    const ScopeExit hideProgress([] { HideProgress(); });
    ShowStatus("Inizializzazione dispositivo...");
    EnterRenewalStep("clearing the device");
    ClearTokenObjects(true, TRenewalScope::OfRequests(ds, cns));
    if (ds) {
        ShowStatus("Generazione richiesta sottoscrizione...");
        EnterRenewalStep("generating the DS key pair");
        requests.push_back({ra::certificateType::SOTTOSCRIZIONE, MakeDsRequest()});
    }
    if (cns) {
        ShowStatus("Generazione richiesta autenticazione...");
        EnterRenewalStep("generating the CNS key pair");
        requests.push_back({ra::certificateType::AUTENTICAZIONE, MakeCnsRequest()});
    }
}

std::string TqocaMainState::MakeDsRequest() {
    return TRenewalDevice(GetTDM(session_).GetDeviceSession()).MakeRequest(rpDS);
}

std::string TqocaMainState::MakeCnsRequest() {
    return TRenewalDevice(GetTDM(session_).GetDeviceSession()).MakeRequest(rpCNS);
}

void TqocaMainState::InstallContents(const ra::Array_Of_smartCardContent& contents) {
    // The device was written by the flow so far; it is opened again before its objects change.
    EnterRenewalStep("opening the device again");
    if (!OpenDeviceSession()) {
        // The text says whether earlier steps had already cleared the device.
        throw QOException(deviceCleared_ ? "Impossibile aprire di nuovo il dispositivo"
                                         : "Impossibile aprire di nuovo il dispositivo: nessuna modifica effettuata");
    }
    ShowProgress(&session_, kKeepDeviceText, true, true);
    const ScopeExit hideProgress([] { HideProgress(); });
    const std::vector<TDeviceContent> deviceContents = DeviceContents(contents);
    EnterRenewalStep("checking the contents");
    // The contents are checked before this call deletes anything on the device.
    TRenewalDevice(GetTDM(session_).GetDeviceSession()).ValidateContents(deviceContents);
    EnterRenewalStep("writing the contents");
    // The keys generated for the new certificates stay.
    ClearTokenObjects(false, TRenewalScope::OfContents(deviceContents));
    // first is the first DS content, and it is written before the others. The loop skips only that
    // element, so every other content, including a second DS content, is written once in service
    // order.
    const auto first =
        std::ranges::find_if(contents, [](const ra::smartCardContent& c) { return PurposeOf(c) == rpDS; });
    if (first != contents.end()) {
        LogIfEnabled("Certificate DS Index: " + std::to_string(first - contents.begin()));
        InstallContent(*first);
    }
    for (auto content = contents.begin(); content != contents.end(); ++content) {
        if (content != first) {
            InstallContent(*content);
        }
    }
}

// A single-element list converts to exactly one entry, so front() always has an element.
void TqocaMainState::InstallContent(const ra::smartCardContent& content) {
    TRenewalDevice(GetTDM(session_).GetDeviceSession())
        .InstallContent(DeviceContents({content}).front(), [this](const std::string& line) { LogIfEnabled(line); });
}

} // namespace qo
