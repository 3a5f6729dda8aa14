/*
 * Keeps the main window's state and flows apart from any window. The window forwards its handlers
 * here, and the state answers by calling back into the IqocaMainView it borrows. Device selection
 * first drops the old device's data. It then reopens the device session with the remembered reader
 * and PIN, keeps the new ones on success, reads the device code and rebuilds the certificate list.
 * That list stays in the same order in certificateRows_ and in the view. Free helpers format the
 * caption version and the expiry date and run the access-data dialog through the UI port.
 */
#include "app/main_window_state.h"

#include "app/data_module.h"
#include "common/certificate_helpers.h"
#include "common/date_utils.h"
#include "common/file_version_info.h"
#include "common/local_time.h"
#include "common/program_log.h"
#include "common/scope_exit.h"
#include "common/secure_wipe.h"
#include "common/start_up_values.h"
#include "common/text_utils.h"
#include "core/messages/progress.h"
#include "core/messages/ui_port.h"
#include "core/session/params.h"
#include "core/session/session.h"
#include "core/settings/setting_options.h"
#include "core/settings/setting_store.h"
#include "devices/cards/card_reader_filter.h"
#include "devices/cards/certificate_store.h"
#include "devices/cards/device_storage.h"
#include "devices/cards/pkcs11/token_certificate_store.h"

#include <chrono>
#include <cstdint>

namespace qo {

namespace {

// CaptionVersionText always writes exactly this many parts, so a shorter version is padded with
// zeros and parts past the fourth are dropped.
constexpr int kCaptionVersionParts = 4;
// The program file whose version the caption shows.
constexpr char kProgramFileName[] = "qoca";

} // namespace

std::string GeneralConditionsAddress() {
    return "http://" QOCA_WEB_HOST "/pdf/CondizioniGenenerali.pdf";
}

std::string CaptionVersionText(std::string_view fileVersion) {
    std::string text;
    for (int part = 0; part < kCaptionVersionParts; ++part) {
        const std::size_t dot = fileVersion.find('.');
        const std::string_view piece = fileVersion.substr(0, dot);
        fileVersion = dot == std::string_view::npos ? std::string_view() : fileVersion.substr(dot + 1);
        // The caption has always shown each part as a 16-bit number, so 70000 reads 4464 and 65535 reads -1.
        const auto value = static_cast<std::int16_t>(ParseStoredInteger(piece).value_or(0));
        if (part > 0) {
            text += '.';
        }
        text += std::to_string(value);
    }
    return text;
}

std::string CaptionVersionTextOfFile(const std::string& fileName) {
    TFileVersionInfo info;
    ReadFileVersionInfo(fileName, info);
    return CaptionVersionText(info.FileVersion);
}

std::string CertificateExpiryText(const TX509Certificate& certificate) {
    using namespace std::chrono;
    // The validity end is cut to milliseconds for the conversion, and the local time is floored to
    // its day, so the date shown is the local calendar day rather than the UTC one.
    const auto local = UtcToLocalTime(time_point_cast<milliseconds>(CertificateNotAfter(certificate)));
    return FormatShortDate(year_month_day{floor<days>(local)});
}

bool AccessDataEntered(std::string_view user, std::string_view password) {
    return !IsBlank(user) && !IsBlank(password);
}

bool EditAccessData(ISessionForm* owner, TQoMemorySession* session, std::string& user, std::string& password) {
    IUiPort* port = GetUiPort();
    // Without a UI port no dialog is shown; the call is logged and reports no confirmation,
    // leaving user and password as they were.
    if (!port) {
        LogNoUiPort("EditAccessData");
        return false;
    }
    return port->EditAccessData({session, owner}, user, password);
}

TqocaMainState::TqocaMainState(IqocaMainView& view, TQoMemorySession& session, bool registrationOfficeMode)
    : view_(view), session_(session), registrationOfficeMode_(registrationOfficeMode) {}

TqocaMainState::~TqocaMainState() {
    WipeString(password_);
    WipeString(rememberedPin_);
}

std::string TqocaMainState::Caption(std::string_view designedCaption) const {
    std::string caption(designedCaption);
    caption += " ver. " + CaptionVersionTextOfFile(ProgramFolder() + kProgramFileName);
    if (registrationOfficeMode_) {
        caption += " - [LAR]";
    }
    return caption;
}

void TqocaMainState::FormCreate() {
    SetErrorText("");
    SetUpRegistrationService();
}

void TqocaMainState::FormShow() {
    // Registration-office runs skip the clauses page and open on the renewal page.
    view_.SelectPage(registrationOfficeMode_ ? mpRenewCertificates : mpClauses);
}

void TqocaMainState::checkBoxClause1Click(bool clause1Ticked, bool clause2Ticked) {
    // Next is enabled only while both clauses are ticked; each click passes both current states.
    view_.SetNextEnabled(clause1Ticked && clause2Ticked);
}

void TqocaMainState::buttonNextClick() {
    view_.SelectPage(mpRenewCertificates);
}

void TqocaMainState::RzButton7Click() {
    view_.SelectPage(mpRenewCertificates);
}

void TqocaMainState::RzButton2Click() {
    view_.CloseWindow();
}

void TqocaMainState::RzButton5Click() {
    view_.CloseWindow();
}

void TqocaMainState::buttonCloseClick() {
    // The device session is closed before the window is asked to close.
    GetTDM(session_).CloseSession(true);
    view_.CloseWindow();
}

void TqocaMainState::Label1Click() {
    view_.OpenDocument(GeneralConditionsAddress());
}

void TqocaMainState::buttonAuthParamsClick() {
    EditAccessData();
}

void TqocaMainState::buttonSelectSmartcardClick() {
    // The progress window closes in every case; an exception then goes on to the slot guard.
    const ScopeExit hideProgress([] { HideProgress(); });
    // Everything from the previous device goes before the new login, the remembered reader and PIN
    // included, so OpenDeviceSession asks for both again.
    SetErrorText("");
    SetDeviceCode("");
    ClearCertificateList();
    ForgetRemembered();
    if (OpenDeviceSession()) {
        TDM& dm = GetTDM(session_);
        const TSmartCard* card = dm.GetSmartCard();
        // A session without a smart card leaves the device code empty.
        SetDeviceCode(card ? GetDeviceCode(dm.GetDeviceSession(), *card) : std::string());
        LogIfEnabled("Device code : " + deviceCode_);
        RefreshCertificateList();
    }
}

bool TqocaMainState::OpenDeviceSession() {
    TDM& dm = GetTDM(session_);
    // Any open session is closed first, so the reopen below uses the parameters set here.
    dm.CloseSession(true);
    TParamsEx& params = session_.ParamsEx();
    params.SetReaderName(rememberedReaderName_);
    params.SetPin(rememberedPin_);
    // Left set, the PIN would answer every later PIN or key-store password question of the session; every
    // reopen sets both again from the remembered values.
    const ScopeExit removeParameters([&params] {
        params.SetReaderName("");
        params.SetPin("");
    });
    // On either failure below, the guard still removes the reader name and PIN from the
    // parameters.
    if (!dm.OpenStorageAndSession(MakeCardReaderFilter({}, true, false, false, false), false)) {
        return false;
    }
    if (!dm.OpenSession(true)) {
        HideProgress();
        return false;
    }
    const TQOSession* device = dm.GetDeviceSession();
    // Only PKCS#11 devices count as opened; for any other device nothing is remembered.
    if (!device || !device->IsPKCS11()) {
        return false;
    }
    // The values come from the device session that just opened, so the next reopen can use them
    // without asking.
    SetRemembered(device->DeviceName, device->PIN);
    return true;
}

void TqocaMainState::RefreshCertificateList() {
    TQOStorage* storage = GetTDM(session_).GetStorage();
    if (storage && storage->TokenStore()) {
        // Objects written since the last load are seen.
        storage->TokenStore()->Refresh();
    }
    // The list is emptied even without storage, so no rows from an earlier device stay shown.
    ClearCertificateList();
    if (!storage) {
        return;
    }
    const TQOCertificateStore& store = storage->GetCertStorage();
    for (std::size_t index = 0; index < store.Count(); ++index) {
        const TX509Certificate& certificate = store.Certificate(index);
        // The view and certificateRows_ get the rows in the same store order, so a row's index in
        // the view is its index in certificateRows_.
        TCertificateListRow row{SubjectNameEntry(certificate, NID_commonName), CertificateExpiryText(certificate),
                                certificate};
        view_.AddCertificateRow(row.Caption, row.Expiry);
        LogIfEnabled("Certificate in device: " + row.Caption);
        certificateRows_.push_back(std::move(row));
    }
}

void TqocaMainState::SetDeviceCode(const std::string& code) {
    deviceCode_ = code;
    view_.SetDeviceCode(deviceCode_);
}

void TqocaMainState::ClearCertificateList() {
    certificateRows_.clear();
    view_.ClearCertificateList();
}

void TqocaMainState::ShowStatus(const std::string& text) {
    LogIfEnabled(text);
    // The busy indicator turns unless the root setting AnimatorDisabled is on.
    view_.ShowStatusText(text, !AnimatorDisabled());
}

void TqocaMainState::ClearStatus() {
    view_.ClearStatusText(!AnimatorDisabled());
}

void TqocaMainState::LogIfEnabled(const std::string& text) const {
    if (session_.GetSettingOptions().GetURL_DEVICE_MANAGER_LOG()) {
        WriteLogLine(text);
    }
}

void TqocaMainState::SetErrorText(const std::string& text) {
    errorText_ = text;
    view_.SetErrorText(errorText_);
}

bool TqocaMainState::EditAccessData() {
    // The dialog works on copies, so a cancelled dialog leaves the stored access data as they
    // were; the password copy is wiped however the method returns.
    std::string user = user_;
    std::string password = password_;
    const TStringWiper wipePassword(password);
    if (!qo::EditAccessData(view_.OwnerForm(), &session_, user, password)) {
        return false;
    }
    SetAccessData(user, password);
    return true;
}

void TqocaMainState::SetAccessData(const std::string& user, const std::string& password) {
    user_ = user;
    WipeString(password_);
    password_ = password;
}

void TqocaMainState::SetRemembered(const std::string& readerName, const std::string& pin) {
    rememberedReaderName_ = readerName;
    WipeString(rememberedPin_);
    rememberedPin_ = pin;
}

void TqocaMainState::ForgetRemembered() {
    // Empty values clear both fields and wipe the old PIN.
    SetRemembered("", "");
}

bool TqocaMainState::AnimatorDisabled() {
    // When the setting is absent, the indicator stays enabled.
    return TSettingOptions::ReadRootBool("AnimatorDisabled", false);
}

} // namespace qo
