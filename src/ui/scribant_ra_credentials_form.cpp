/*
 * Shows a fixed-size dialog that asks for one account name, with OK enabled only while the name is
 * not blank; the free function fills the edit, shows the dialog modally and returns the text.
 */
#include "ui/scribant_ra_credentials_form.h"

#include "common/text_utils.h"
#include "core/messages/ui_port.h"
#include "ui/slot_guard.h"

namespace qo {

namespace {

constexpr int kClientWidth = 340;
constexpr int kClientHeight = 110;
constexpr int kMargin = 12;
constexpr int kButtonHeight = 25;

} // namespace

TformScribantRAServicesCredentials::TformScribantRAServicesCredentials(QWidget* owner, TQoMemorySession* session)
    : TformBase(owner, session), labelTitle_(this), editUsername_(this), buttonOK_(this), buttonCancel_(this) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);
    SetPosition(TPosition::OwnerFormCenter);
    labelTitle_.setObjectName(QStringLiteral("labelTitle"));
    labelTitle_.setGeometry(kMargin, kMargin, kClientWidth - 2 * kMargin, 16);
    labelTitle_.setBuddy(&editUsername_);
    editUsername_.setObjectName(QStringLiteral("editUsername"));
    editUsername_.setGeometry(kMargin, kMargin + 20, kClientWidth - 2 * kMargin, 22);
    // The buttons get 328 (340 − 12) and 73 (110 − 25 − 12), so the 25-pixel button row keeps the
    // 12-pixel margin at the bottom.
    SetUpOkCancelButtons(buttonOK_, buttonCancel_, kClientWidth - kMargin, kClientHeight - kButtonHeight - kMargin);
    connect(&editUsername_, &QLineEdit::textChanged, this, GuardSlot([this] { editUsernameChange(); }));
}

void TformScribantRAServicesCredentials::FormShow() {
    TformBase::FormShow();
    // An empty starting name never fires textChanged, so without this call OK would stay enabled
    // for a blank name.
    editUsernameChange();
    editUsername_.setFocus();
}

void TformScribantRAServicesCredentials::editUsernameChange() {
    buttonOK_.setEnabled(!IsBlank(editUsername_.text().toStdString()));
}

bool ShowFormScribantRAServicesCredentials(QWidget* owner, TQoMemorySession* session, std::string& name) {
    const auto form = TformBase::Create<TformScribantRAServicesCredentials>(owner, session);
    form->editUsername().setText(QString::fromStdString(name));
    if (form->ShowModal() != mrOk) {
        return false;
    }
    // The name comes back untrimmed; only the enabling of OK looks at whether it is blank.
    name = form->editUsername().text().toStdString();
    return true;
}

} // namespace qo
