/*
 * Builds the credentials dialog for remote signing: a question header, three stacked panels (user,
 * password, OTP), each a label above an edit, and OK/Cancel. Setup must run before Ask: it hides
 * the panels the request leaves out, restacks the rest and shrinks the window to fit. Every text
 * change recomputes whether OK is enabled, and FormShow also focuses the first blank edit. Ask
 * runs the dialog modally, moves the secret texts out through TakeSecretEdits and copies the user
 * name only on OK.
 */
#include "ui/remote_signature_credentials_form.h"

#include "common/secure_wipe.h"
#include "ui/secret_edit.h"
#include "ui/slot_guard.h"

namespace qo {

namespace {

// Wide enough for the title in one line.
constexpr int kClientWidth = 490;
constexpr int kMargin = 12;
constexpr int kPanelHeight = 48;
// Panels start 8 pixels below the header.
constexpr int kPanelsTop = TMessageHeader::kHeight + 8;
constexpr int kButtonHeight = 25;
// The height with every panel shown.
constexpr int kClientHeight = kPanelsTop + 3 * kPanelHeight + 8 + kButtonHeight + kMargin;

void SetUpPanel(QWidget& panel, const char* panelName, QLabel& label, const char* labelName, QLineEdit& edit,
                const char* editName) {
    panel.setObjectName(QString::fromLatin1(panelName));
    label.setParent(&panel);
    edit.setParent(&panel);
    label.setObjectName(QString::fromLatin1(labelName));
    // The label takes 16 pixels at the top of its panel and the edit the next 22, so 10 of the
    // panel's 48 pixels stay as a gap; both are 466 pixels wide.
    label.setGeometry(kMargin, 0, kClientWidth - 2 * kMargin, 16);
    // The buddy makes the label's mnemonic move focus to its edit.
    label.setBuddy(&edit);
    edit.setObjectName(QString::fromLatin1(editName));
    edit.setGeometry(kMargin, 16, kClientWidth - 2 * kMargin, 22);
}

} // namespace

// Reads both secret edits before looking at the answer, so the same steps run on OK and on Cancel.
void TakeSecretEdits(bool confirmed, QLineEdit& editPassword, QLineEdit& editOtp, std::string& password,
                     std::string& otp) {
    std::string typedPassword = TakeEditText(editPassword);
    std::string typedOtp = TakeEditText(editOtp);
    // On Cancel, the typed copies are wiped and the caller's password and otp keep their values.
    if (!confirmed) {
        WipeString(typedPassword);
        WipeString(typedOtp);
        return;
    }
    ReplaceSecret(password, std::move(typedPassword));
    ReplaceSecret(otp, std::move(typedOtp));
}

// With no edit given, focus stays where it is.
void FocusCredentialsEdit(std::optional<CredentialsEdit> edit, QLineEdit& user, QLineEdit& password, QLineEdit& otp) {
    if (!edit) {
        return;
    }
    switch (*edit) {
    case CredentialsEdit::User:
        user.setFocus();
        break;
    case CredentialsEdit::Password:
        password.setFocus();
        break;
    case CredentialsEdit::Otp:
        otp.setFocus();
        break;
    }
}

TformQOServiceRemoteSignatureCredentials::TformQOServiceRemoteSignatureCredentials(QWidget* owner,
                                                                                   TQoMemorySession* session)
    : TformBase(owner, session), header_(this), panelUsername_(this), panelPassword_(this), panelOTP_(this),
      buttonOK_(this), buttonCancel_(this) {
    // Leaves only a title and a close button, with no minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The full height with all three panels is kPanelsTop + 3 × 48 + 8 + 25 + 12, that is
    // kPanelsTop + 189; Setup shrinks it when panels are hidden.
    setFixedSize(kClientWidth, kClientHeight);
    SetPosition(TPosition::OwnerFormCenter);
    header_.setGeometry(0, 0, kClientWidth, TMessageHeader::kHeight);
    header_.SetIcon(kIconQuestion, false);

    SetUpPanel(panelUsername_, "panelUsername", labelUsername_, "labelUsername", editUser_, "editUser");
    SetUpPanel(panelPassword_, "panelPassword", labelPassword_, "labelPassword", editPassword_, "editPassword");
    SetUpPanel(panelOTP_, "panelOTP", labelOTP_, "labelOTP", editOTP_, "editOTP");
    SetEditMasked(editPassword_, true);
    SetEditMasked(editOTP_, true);
    // Top 0 is provisional; Setup moves both buttons below the last shown panel.
    SetUpOkCancelButtons(buttonOK_, buttonCancel_, kClientWidth - kMargin, 0);

    for (QLineEdit* edit : {&editUser_, &editPassword_, &editOTP_}) {
        // All three edits share one handler, because OK depends on all of them.
        connect(edit, &QLineEdit::textChanged, this, GuardSlot([this] { editUserChange(); }));
    }
}

void TformQOServiceRemoteSignatureCredentials::Setup(const RemoteCredentialsRequest& request) {
    panelPassword_.setVisible(request.PasswordShown);
    panelOTP_.setVisible(request.OtpShown);
    const std::pair<QLabel*, const std::string*> captions[] = {{&labelUsername_, &request.UserCaption},
                                                               {&labelPassword_, &request.PasswordCaption},
                                                               {&labelOTP_, &request.OtpCaption}};
    for (const auto& [label, caption] : captions) {
        // An empty caption keeps the label's existing text.
        if (!caption->empty()) {
            label->setText(QString::fromStdString(*caption));
        }
    }
    // The panels stack from the top; each hidden one takes its height away from the window.
    int top = kPanelsTop;
    for (QWidget* panel : {&panelUsername_, &panelPassword_, &panelOTP_}) {
        // isVisibleTo rather than isVisible, because the window has not been shown yet and
        // isVisible would report every panel as hidden.
        if (panel->isVisibleTo(this)) {
            panel->setGeometry(0, top, kClientWidth, kPanelHeight);
            top += kPanelHeight;
        }
    }
    // With the password shown and the OTP hidden, top ends at kPanelsTop + 96, the buttons at
    // kPanelsTop + 104 and the window height at kPanelsTop + 141.
    const int buttonTop = top + 8;
    buttonOK_.move(buttonOK_.x(), buttonTop);
    buttonCancel_.move(buttonCancel_.x(), buttonTop);
    setFixedSize(kClientWidth, buttonTop + kButtonHeight + kMargin);
    editUser_.setText(QString::fromStdString(request.User));
    editPassword_.setText(QString::fromStdString(request.Password));
    // The OTP never comes prefilled; the user and password do, from the request.
    editOTP_.clear();
}

CredentialsEditState TformQOServiceRemoteSignatureCredentials::Edits() const {
    // Passes the three texts together with whether the password and OTP panels are shown.
    return {editUser_.text().toStdString(), editPassword_.text().toStdString(), editOTP_.text().toStdString(),
            panelPassword_.isVisibleTo(this), panelOTP_.isVisibleTo(this)};
}

void TformQOServiceRemoteSignatureCredentials::FormShow() {
    // The base runs first; OK's state and the focus then follow the texts that Setup filled in.
    TformBase::FormShow();
    const CredentialsEditState edits = Edits();
    buttonOK_.setEnabled(CredentialsOkEnabled(edits));
    FocusCredentialsEdit(FirstBlankCredentialsEdit(edits), editUser_, editPassword_, editOTP_);
}

void TformQOServiceRemoteSignatureCredentials::editUserChange() {
    buttonOK_.setEnabled(CredentialsOkEnabled(Edits()));
}

bool TformQOServiceRemoteSignatureCredentials::Ask(std::string& user, std::string& password, std::string& otp) {
    // Every result other than OK counts as a refusal, including the close button.
    const bool confirmed = ShowModal() == mrOk;
    TakeSecretEdits(confirmed, editPassword_, editOTP_, password, otp);
    if (confirmed) {
        // The user name is copied plainly and only on OK; unlike the secrets it does not go
        // through ReplaceSecret.
        user = editUser_.text().toStdString();
    }
    return confirmed;
}

bool ShowFormQOServiceRemoteSignatureCredentials(QWidget* owner, const RemoteCredentialsRequest& request,
                                                 std::string& user, std::string& password, std::string& otp) {
    const auto form = TformBase::Create<TformQOServiceRemoteSignatureCredentials>(owner, request.Session);
    // Setup must come before Ask, since it fills the edits and sizes the window that ShowModal
    // shows.
    form->Setup(request);
    return form->Ask(user, password, otp);
}

} // namespace qo
