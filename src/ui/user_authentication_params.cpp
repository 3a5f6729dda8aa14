/*
 * Dialog for a user name and password, laid out at fixed coordinates under a header. The free
 * function fills both edits and runs the dialog modally. On OK it copies both texts back, wiping
 * the old password first. The state of OK follows AccessDataEntered on every change of either
 * text.
 */
#include "ui/user_authentication_params.h"

#include "app/main_window_state.h"
#include "common/secure_wipe.h"
#include "core/messages/ui_port.h"
#include "ui/slot_guard.h"

namespace qo {

namespace {

constexpr int kClientWidth = 367;
constexpr int kClientHeight = 200;
constexpr int kMargin = 16;
// Labels and edits span 335 pixels (367 − 2 × 16).
constexpr int kEditWidth = kClientWidth - 2 * kMargin;
constexpr int kButtonHeight = 25;
// With 200, 25 and 12 the buttons sit at y 163, so the bottom gap is 12 rather than kMargin.
constexpr int kButtonTop = kClientHeight - kButtonHeight - 12;

} // namespace

TformUserAuthenticationParams::TformUserAuthenticationParams(QWidget* owner, TQoMemorySession* session)
    : TformBase(owner, session), header_(this), labelUsername_(this), editUsername_(this), labelPassword_(this),
      editPassword_(this), buttonOK_(this), buttonCancel_(this) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);
    SetPosition(TPosition::OwnerFormCenter);
    header_.setGeometry(0, 0, kClientWidth, TMessageHeader::kHeight);

    // Each label sits directly above its edit: 60 + 16 = 76 and 106 + 16 = 122.
    labelUsername_.setGeometry(kMargin, 60, kEditWidth, 16);
    labelUsername_.setBuddy(&editUsername_);
    editUsername_.setObjectName(QStringLiteral("editUsername"));
    editUsername_.setGeometry(kMargin, 76, kEditWidth, 21);

    labelPassword_.setGeometry(kMargin, 106, kEditWidth, 16);
    labelPassword_.setBuddy(&editPassword_);
    editPassword_.setObjectName(QStringLiteral("editPassword"));
    editPassword_.setGeometry(kMargin, 122, kEditWidth, 21);
    editPassword_.setEchoMode(QLineEdit::Password);
    editPassword_.setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // "*"

    SetUpOkCancelButtons(buttonOK_, buttonCancel_, kClientWidth - kMargin, kButtonTop);

    // OK starts enabled; only a change of either text weighs it again.
    connect(&editUsername_, &QLineEdit::textChanged, this, GuardSlot([this] { editUsernameChange(); }));
    connect(&editPassword_, &QLineEdit::textChanged, this, GuardSlot([this] { editUsernameChange(); }));
}

void TformUserAuthenticationParams::FormCreate() {
    TformBase::FormCreate();
    header_.SetTitle(LangText("Title"));
    labelUsername_.setText(LangText("UsernameLabel"));
    labelPassword_.setText(LangText("PasswordLabel"));
}

void TformUserAuthenticationParams::editUsernameChange() {
    // A local copy of the password is tested and is handed to wipePassword for the rest of the
    // scope.
    std::string password = editPassword_.text().toStdString();
    const TStringWiper wipePassword(password);
    buttonOK_.setEnabled(AccessDataEntered(editUsername_.text().toStdString(), password));
}

bool ShowUserAuthenticationParams(QWidget* owner, TQoMemorySession* session, std::string& user, std::string& password) {
    const auto form = TformBase::Create<TformUserAuthenticationParams>(owner, session);
    // Non-empty values fire textChanged here, so OK has already been weighed for them when the
    // window opens.
    form->editUsername().setText(QString::fromStdString(user));
    form->editPassword().setText(QString::fromStdString(password));
    if (form->ShowModal() != mrOk) {
        return false;
    }
    user = form->editUsername().text().toStdString();
    // The old password is wiped before the assignment, so its characters are cleared rather than
    // left in memory that the assignment may free or keep.
    WipeString(password);
    password = form->editPassword().text().toStdString();
    return true;
}

} // namespace qo
