/*
 * Asks for the time-stamp service's address, user and password in a fixed-size modal window.
 * ShowFormTimestamp creates the form, Setup copies the request into the controls and keeps its
 * cancel flag and count handler, and Ask shows the window and reads every control back into the
 * answer. FormShow applies the cancel flag and the OK rule once the window appears. done and
 * closeEvent both ask CloseAllowed, so with Cancel disabled any result but OK is refused. The
 * answer's password is wiped unless the result is OK.
 */
#include "ui/form_timestamp.h"

#include "common/secure_wipe.h"
#include "core/messages/message_layer.h"
#include "ui/secret_edit.h"
#include "ui/slot_guard.h"

#include <QCloseEvent>

namespace qo {

namespace {

constexpr int kClientWidth = 430;
constexpr int kClientHeight = 292;
constexpr int kMargin = 12;
// 430 - 2 * 12 - 32 = 374, which leaves room for the mask switch to the right of the password
// edit.
constexpr int kEditWidth = kClientWidth - 2 * kMargin - 32;
// 12 + 374 + 8 = 394; with its width of 24 the switch ends at 418, the right margin.
constexpr int kSwitchLeft = kMargin + kEditWidth + 8;
constexpr int kButtonHeight = 25;
// 292 - 25 - 12 = 255, the top of the OK and Cancel row.
constexpr int kButtonTop = kClientHeight - kButtonHeight - kMargin;

} // namespace

TformTimestamp::TformTimestamp(QWidget* owner, TQoMemorySession* session)
    : TformBase(owner, session), labelPrompt_(this), labelURL_(this), editURL_(this), labelUsername_(this),
      editUsername_(this), labelPassword_(this), editPassword_(this), switchTimestampPasswordChar_(this),
      buttonTimestampCount_(this), checkboxPersistValue_(this), checkboxNoTimestampParams_(this), buttonOK_(this),
      buttonCancel_(this) {
    // No close box: the window ends through its buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(kClientWidth, kClientHeight);
    SetPosition(TPosition::OwnerFormCenter);

    labelPrompt_.setObjectName(QStringLiteral("labelPrompt"));
    labelPrompt_.setGeometry(kMargin, kMargin, kClientWidth - 2 * kMargin, 18);
    // The label and edit pairs sit 44 pixels apart, at 38, 82 and 126.
    SetUpLabelledEdit(labelURL_, "labelURL", editURL_, "editURL", kMargin, 38, kEditWidth);
    SetUpLabelledEdit(labelUsername_, "labelUsername", editUsername_, "editUsername", kMargin, 82, kEditWidth);
    SetUpLabelledEdit(labelPassword_, "labelPassword", editPassword_, "editPassword", kMargin, 126, kEditWidth);
    // The password starts masked; the switch starts unchecked, which matches
    // switchTimestampPasswordCharClick's rule that unchecked means masked.
    SetEditMasked(editPassword_, true);
    switchTimestampPasswordChar_.setObjectName(QStringLiteral("switchTimestampPasswordChar"));
    switchTimestampPasswordChar_.setGeometry(kSwitchLeft, 142, 24, 22);
    // The switch leaves the focus, and so the caret, in the password edit.
    switchTimestampPasswordChar_.setFocusPolicy(Qt::NoFocus);

    buttonTimestampCount_.setObjectName(QStringLiteral("buttonTimestampCount"));
    buttonTimestampCount_.setGeometry(kMargin, 172, 240, kButtonHeight);
    // Not auto-default, so giving this button the focus does not make Enter run a count.
    buttonTimestampCount_.setAutoDefault(false);
    checkboxPersistValue_.setObjectName(QStringLiteral("checkboxPersistValue"));
    checkboxPersistValue_.setGeometry(kMargin, 206, kEditWidth, 20);
    checkboxNoTimestampParams_.setObjectName(QStringLiteral("checkboxNoTimestampParams"));
    checkboxNoTimestampParams_.setGeometry(kMargin, 228, kEditWidth, 20);

    // The buttons are placed from the right edge at 418 and the top at 255.
    SetUpOkCancelButtons(buttonOK_, buttonCancel_, kClientWidth - kMargin, kButtonTop);

    // OK follows the address edit: enabled only while it holds text.
    connect(&editURL_, &QLineEdit::textChanged, this, GuardSlot([this] { editURLChange(); }));
    connect(&switchTimestampPasswordChar_, &QCheckBox::clicked, this,
            GuardSlot([this] { switchTimestampPasswordCharClick(); }));
    connect(&buttonTimestampCount_, &QPushButton::clicked, this, GuardSlot([this] { buttonTimestampCountClick(); }));
}

void TformTimestamp::FormCreate() {
    TformBase::FormCreate();
    // The caption joins the document name from the session to the language text.
    setWindowTitle(QString::fromStdString(AddDocumentNameToCaption(&GetSession(), LangText("Caption").toStdString())));
    labelPrompt_.setText(LangText("Prompt"));
    labelURL_.setText(LangText("UrlLabel"));
    labelUsername_.setText(LangText("UsernameLabel"));
    labelPassword_.setText(LangText("PasswordLabel"));
    switchTimestampPasswordChar_.setToolTip(LangText("SwitchHint"));
}

void TformTimestamp::Setup(const TimestampDialogRequest& request) {
    editURL_.setText(QString::fromStdString(request.Url));
    editUsername_.setText(QString::fromStdString(request.User));
    editPassword_.setText(QString::fromStdString(request.Password));
    checkboxPersistValue_.setVisible(request.AskPersist);
    // Only kept here; FormShow applies it to the Cancel button once the window is shown.
    cancelAllowed_ = request.CancelAllowed;
    countTimestamps_ = request.CountTimestamps;
}

void TformTimestamp::FormShow() {
    TformBase::FormShow();
    // An empty address from Setup emits no textChanged on an edit that was already empty, so the
    // OK state is set here directly.
    editURLChange();
    buttonCancel_.setEnabled(cancelAllowed_);
}

void TformTimestamp::editURLChange() {
    // The text is not trimmed: an address of only spaces still enables OK.
    buttonOK_.setEnabled(!editURL_.text().isEmpty());
}

void TformTimestamp::switchTimestampPasswordCharClick() {
    // Checked shows the password in plain text; unchecked masks it.
    SetEditMasked(editPassword_, !switchTimestampPasswordChar_.isChecked());
}

void TformTimestamp::buttonTimestampCountClick() {
    // Without a count handler from the request the button does nothing.
    if (!countTimestamps_) {
        return;
    }
    std::string password = editPassword_.text().toStdString();
    // The handler gets the password through this local copy, which TStringWiper holds until the
    // method returns.
    const TStringWiper wipePassword(password);
    // The handler sees what the edits hold now, not the values first passed in the request.
    countTimestamps_(editURL_.text().toStdString(), editUsername_.text().toStdString(), password);
}

bool TformTimestamp::CloseAllowed(int modalResult) const {
    // Example: with Cancel disabled, mrCancel gives false and only mrOk closes; with Cancel
    // enabled every result closes.
    return buttonCancel_.isEnabled() || modalResult == mrOk;
}

void TformTimestamp::done(int modalResult) {
    // A refused result leaves the window open and ShowModal still running.
    if (CloseAllowed(modalResult)) {
        TformBase::done(modalResult);
    }
}

void TformTimestamp::closeEvent(QCloseEvent* event) {
    // A close by the system or the window manager counts as a cancel.
    if (!CloseAllowed(mrCancel)) {
        event->ignore();
        return;
    }
    TformBase::closeEvent(event);
}

TimestampDialogAnswer TformTimestamp::Ask() {
    TimestampDialogAnswer answer;
    // ShowModal blocks until done accepts a result; the controls are read only after that.
    answer.ModalResult = ShowModal();
    answer.Url = editURL_.text().toStdString();
    answer.User = editUsername_.text().toStdString();
    answer.Password = TakeEditText(editPassword_);
    answer.PersistValue = checkboxPersistValue_.isChecked();
    answer.NoTimestampParams = checkboxNoTimestampParams_.isChecked();
    // A cancelled answer carries no password.
    if (answer.ModalResult != mrOk) {
        WipeString(answer.Password);
    }
    return answer;
}

TimestampDialogAnswer ShowFormTimestamp(QWidget* owner, const TimestampDialogRequest& request) {
    const auto form = TformBase::Create<TformTimestamp>(owner, request.Session);
    form->Setup(request);
    return form->Ask();
}

} // namespace qo
