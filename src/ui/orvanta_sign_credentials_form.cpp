/*
 * A credentials window with user, password and OTP edits whose behaviour comes from handlers in
 * the request. Setup copies the request, shows or hides the password and OTP panels, sizes the
 * window to the visible rows, then fills the edits. Each edit change and each button calls its
 * matching handler when one is set and does nothing otherwise. FormShow asks the show handler
 * which controls to show, enable and focus. Ask runs the window modally and passes the edits to
 * TakeSecretEdits; ShowFormQOServiceOrvantaSignCredentials ties Create, Setup and Ask together.
 */
#include "ui/orvanta_sign_credentials_form.h"

#include "common/secure_wipe.h"
#include "ui/remote_signature_credentials_form.h"
#include "ui/secret_edit.h"
#include "ui/slot_guard.h"

#include <QRegularExpressionValidator>

#include <charconv>

namespace qo {

namespace {

// Wide enough for the title in one line.
constexpr int kClientWidth = 490;
constexpr int kMargin = 12;
constexpr int kGlyphSize = 22;
constexpr int kRowHeight = 48;
constexpr int kUserTop = TMessageHeader::kHeight + 8;
// 490 - 24 - 22 - 4 = 440: the edit, a 4-pixel gap and the glyph button fill the row between the
// margins, and the button ends at 478 = 490 - 12.
constexpr int kEditWidth = kClientWidth - 2 * kMargin - kGlyphSize - 4;
constexpr int kButtonHeight = 25;

// With auto-default off, a focused glyph button does not take Enter from the dialog's default
// button.
void SetUpGlyphButton(QPushButton& button, const char* name, QWidget& parent, int left, int top) {
    button.setParent(&parent);
    button.setObjectName(QString::fromLatin1(name));
    button.setText(QStringLiteral("..."));
    button.setGeometry(left, top, kGlyphSize, kGlyphSize);
    button.setAutoDefault(false);
}

// The buddy lets the label's mnemonic move focus to its edit.
void SetUpLabel(QLabel& label, const char* name, QWidget& parent, int left, int top, int width, QLineEdit& edit) {
    label.setParent(&parent);
    label.setObjectName(QString::fromLatin1(name));
    label.setGeometry(left, top, width, 16);
    label.setBuddy(&edit);
}

void SetUpEdit(QLineEdit& edit, const char* name, QWidget& parent, int left, int top, int width) {
    edit.setParent(&parent);
    edit.setObjectName(QString::fromLatin1(name));
    edit.setGeometry(left, top, width, 22);
}

} // namespace

TformQOServiceOrvantaSignCredentials::TformQOServiceOrvantaSignCredentials(QWidget* owner, TQoMemorySession* session)
    : TformBase(owner, session), header_(this), panelPassword_(this), panelOTP_(this), buttonSettings_(this),
      buttonOK_(this), buttonCancel_(this) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetPosition(TPosition::OwnerFormCenter);
    header_.setGeometry(0, 0, kClientWidth, TMessageHeader::kHeight);
    header_.SetIcon(kIconQuestion, false);

    SetUpLabel(labelUsername_, "labelUsername", *this, kMargin, kUserTop, kEditWidth, editUser_);
    SetUpEdit(editUser_, "editUser", *this, kMargin, kUserTop + 16, kEditWidth);
    SetUpGlyphButton(buttonDeviceLockUp_, "buttonDeviceLockUp", *this, kMargin + kEditWidth + 4, kUserTop + 16);

    panelPassword_.setObjectName(QStringLiteral("panelPassword"));
    SetUpLabel(labelPassword_, "labelPassword", panelPassword_, kMargin, 0, kEditWidth, editPassword_);
    SetUpEdit(editPassword_, "editPassword", panelPassword_, kMargin, 16, kEditWidth);
    SetEditMasked(editPassword_, true);

    panelOTP_.setObjectName(QStringLiteral("panelOTP"));
    constexpr int kOtpWidth = 150;
    // kTypeLeft = 174 and kSmsLeft = 174 + 60 + 22 + 12 = 268, so the SMS button is 490 - 12 - 268
    // = 210 wide, 10 pixels right of the look-up button that ends at 258.
    constexpr int kTypeLeft = kMargin + kOtpWidth + 12;
    constexpr int kTypeWidth = 60;
    constexpr int kSmsLeft = kTypeLeft + kTypeWidth + kGlyphSize + 12;
    SetUpLabel(labelOTP_, "labelOTP", panelOTP_, kMargin, 0, kOtpWidth, editOTP_);
    SetUpEdit(editOTP_, "editOTP", panelOTP_, kMargin, 16, kOtpWidth);
    SetEditMasked(editOTP_, true);
    SetUpLabel(labelOtpType_, "labelOtpType", panelOTP_, kTypeLeft, 0, kTypeWidth, editOtpType_);
    SetUpEdit(editOtpType_, "editOtpType", panelOTP_, kTypeLeft, 16, kTypeWidth);
    // An OTP device is a number of 0 or more; an empty edit stands for none.
    editOtpType_.setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), &editOtpType_));
    SetUpGlyphButton(buttonOTPLockUp_, "buttonOTPLockUp", panelOTP_, kTypeLeft + kTypeWidth + 2, 16);
    buttonSendSMS_.setParent(&panelOTP_);
    buttonSendSMS_.setObjectName(QStringLiteral("buttonSendSMS"));
    buttonSendSMS_.setGeometry(kSmsLeft, 15, kClientWidth - kMargin - kSmsLeft, 24);
    buttonSendSMS_.setAutoDefault(false);
    // Shown only when the OtpTypeChange handler answers true.
    buttonSendSMS_.hide();

    buttonSettings_.setObjectName(QStringLiteral("buttonSettings"));
    buttonSettings_.setAutoDefault(false);
    // Top 0 is provisional: Setup moves both buttons to the row below the visible panels and keeps
    // their x.
    SetUpOkCancelButtons(buttonOK_, buttonCancel_, kClientWidth - kMargin, 0);
    // Until the show handler has looked at the edits.
    buttonOK_.setEnabled(false);

    // Any of the three edits asks the same handler, which gets every edit and both panel states,
    // whether OK may be enabled.
    for (QLineEdit* edit : {&editUser_, &editPassword_, &editOTP_}) {
        connect(edit, &QLineEdit::textChanged, this, GuardSlot([this] { editUserChange(); }));
    }
    connect(&editOtpType_, &QLineEdit::textChanged, this, GuardSlot([this] { editOtpTypeChange(); }));
    connect(&buttonDeviceLockUp_, &QPushButton::clicked, this, GuardSlot([this] { buttonDeviceLockUpClick(); }));
    connect(&buttonOTPLockUp_, &QPushButton::clicked, this, GuardSlot([this] { buttonOTPLockUpClick(); }));
    connect(&buttonSendSMS_, &QPushButton::clicked, this, GuardSlot([this] { buttonSendSMSClick(); }));
    connect(&buttonSettings_, &QPushButton::clicked, this, GuardSlot([this] { buttonSettingsClick(); }));
}

void TformQOServiceOrvantaSignCredentials::Setup(const OrvantaSignCredentialsRequest& request) {
    handlers_ = request;
    // Only the password edit keeps the password; the copy the handlers live in has it wiped at
    // once.
    WipeString(handlers_.Password);
    panelPassword_.setVisible(request.PasswordShown);
    panelOTP_.setVisible(request.OtpShown);
    // The panels stack below the device; each hidden one takes its height away from the window.
    int top = kUserTop + kRowHeight;
    for (QWidget* panel : {&panelPassword_, &panelOTP_}) {
        // The window is not shown yet, so isVisible would answer false here. isVisibleTo reads the
        // state just set.
        if (panel->isVisibleTo(this)) {
            panel->setGeometry(0, top, kClientWidth, kRowHeight);
            top += kRowHeight;
        }
    }
    const int buttonTop = top + 8;
    buttonSettings_.setGeometry(kMargin, buttonTop, 100, kButtonHeight);
    buttonOK_.move(buttonOK_.x(), buttonTop);
    buttonCancel_.move(buttonCancel_.x(), buttonTop);
    // Both panels shown: rows at 105 and 153, buttons at 209, height 246. Neither shown: buttons
    // at 113, height 150.
    setFixedSize(kClientWidth, buttonTop + kButtonHeight + kMargin);
    // The handlers are connected and already copied, so these setText calls run the edit and OTP
    // handlers during Setup.
    editUser_.setText(QString::fromStdString(request.User));
    editPassword_.setText(QString::fromStdString(request.Password));
    SetOtpType(request.OtpType);
}

// "" or anything unparsable gives -1, the same value SetOtpType turns back into an empty edit;
// "12" gives 12.
int TformQOServiceOrvantaSignCredentials::OtpType() const {
    const std::string text = editOtpType_.text().toStdString();
    int value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return text.empty() || error != std::errc() || end != text.data() + text.size() ? -1 : value;
}

void TformQOServiceOrvantaSignCredentials::SetOtpType(int otpType) {
    editOtpType_.setText(otpType < 0 ? QString() : QString::number(otpType));
}

CredentialsEditState TformQOServiceOrvantaSignCredentials::Edits() const {
    return {editUser_.text().toStdString(), editPassword_.text().toStdString(), editOTP_.text().toStdString(),
            panelPassword_.isVisibleTo(this), panelOTP_.isVisibleTo(this)};
}

void TformQOServiceOrvantaSignCredentials::FormShow() {
    TformBase::FormShow();
    // Without a show handler, the device button stays visible and OK keeps whatever the edit
    // handler last set, or stays disabled if there is none.
    if (!handlers_.FormShow) {
        return;
    }
    try {
        const OrvantaSignShowing showing = handlers_.FormShow(Edits());
        buttonDeviceLockUp_.setVisible(showing.DeviceLookUpVisible);
        buttonOK_.setEnabled(showing.OkEnabled);
        FocusCredentialsEdit(showing.Focus, editUser_, editPassword_, editOTP_);
        // Last, as its OTP-device look-up may fail: the window is usable all the same.
        if (panelOTP_.isVisibleTo(this)) {
            editOtpTypeChange();
        }
    } catch (...) {
        HandleUnexpectedException(std::current_exception());
    }
}

void TformQOServiceOrvantaSignCredentials::editUserChange() {
    if (handlers_.EditUserChange) {
        buttonOK_.setEnabled(handlers_.EditUserChange(Edits()));
    }
}

void TformQOServiceOrvantaSignCredentials::editOtpTypeChange() {
    if (handlers_.OtpTypeChange) {
        buttonSendSMS_.setVisible(handlers_.OtpTypeChange(OtpType()));
    }
}

void TformQOServiceOrvantaSignCredentials::buttonDeviceLockUpClick() {
    if (!handlers_.DeviceLookUp) {
        return;
    }
    // An empty answer leaves the edit alone; a new user text fires editUserChange through
    // textChanged.
    if (const std::optional<std::string> user = handlers_.DeviceLookUp(*this, editUser_.text().toStdString())) {
        editUser_.setText(QString::fromStdString(*user));
    }
}

void TformQOServiceOrvantaSignCredentials::buttonOTPLockUpClick() {
    if (!handlers_.OtpLookUp) {
        return;
    }
    // A returned device goes through SetOtpType, so its textChanged runs editOtpTypeChange and
    // updates the SMS button.
    if (const std::optional<int> otpType = handlers_.OtpLookUp(*this, OtpType())) {
        SetOtpType(*otpType);
    }
}

void TformQOServiceOrvantaSignCredentials::buttonSendSMSClick() {
    if (handlers_.SendSms) {
        handlers_.SendSms(OtpType());
    }
}

void TformQOServiceOrvantaSignCredentials::buttonSettingsClick() {
    if (handlers_.Settings) {
        handlers_.Settings(*this);
    }
}

bool TformQOServiceOrvantaSignCredentials::Ask(std::string& user, std::string& password, std::string& otp,
                                               int& otpType) {
    const bool confirmed = ShowModal() == mrOk;
    // Called on both outcomes, with the confirmation; user and otpType are written only when the
    // window was confirmed.
    TakeSecretEdits(confirmed, editPassword_, editOTP_, password, otp);
    if (confirmed) {
        user = editUser_.text().toStdString();
        otpType = OtpType();
    }
    return confirmed;
}

bool ShowFormQOServiceOrvantaSignCredentials(QWidget* owner, const OrvantaSignCredentialsRequest& request,
                                             std::string& user, std::string& password, std::string& otp, int& otpType) {
    const auto form = TformBase::Create<TformQOServiceOrvantaSignCredentials>(owner, request.Session);
    form->Setup(request);
    return form->Ask(user, password, otp, otpType);
}

} // namespace qo
