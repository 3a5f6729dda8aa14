/*
 * Base dialog for one masked secret: its layout is fixed at construction, each show empties and
 * focuses the edit, and AskSecret runs the modal loop and moves the text out.
 */
#include "ui/secret_entry_form.h"

#include "common/secure_wipe.h"
#include "core/messages/ui_port.h"
#include "ui/secret_edit.h"

namespace qo {

namespace {

constexpr int kButtonHeight = 25;

} // namespace

TSecretEntryForm::TSecretEntryForm(QWidget* owner, TQoMemorySession* session)
    : TformBase(owner, session), labelTitle_(this), editPIN_(this), buttonOK_(this), buttonCancel_(this) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);
    SetPosition(TPosition::OwnerFormCenter);

    labelTitle_.setObjectName(QStringLiteral("labelTitle"));
    labelTitle_.setGeometry(kMargin, kMargin, kClientWidth - 2 * kMargin, 32);
    labelTitle_.setWordWrap(true);
    labelTitle_.setBuddy(&editPIN_);
    editPIN_.setObjectName(QStringLiteral("editPIN"));
    // The edit sits at y 48, under the 32-pixel title that starts at 12 (12 + 32 = 44).
    editPIN_.setGeometry(kMargin, 48, kClientWidth - 2 * kMargin, 22);
    SetEditMasked(editPIN_, true);

    const int buttonTop = kClientHeight - kButtonHeight - kMargin;
    SetUpOkCancelButtons(buttonOK_, buttonCancel_, kClientWidth - kMargin, buttonTop);
}

void TSecretEntryForm::FormShow() {
    TformBase::FormShow();
    // Each show starts from an empty edit, whatever was set on it before.
    editPIN_.clear();
    editPIN_.setFocus();
}

bool TSecretEntryForm::AskSecret(std::string& secret) {
    const bool confirmed = ShowModal() == mrOk;
    // The text is taken before the outcome is checked, so Cancel also empties the edit; the unused
    // copy is then wiped.
    std::string typed = TakeEditText(editPIN_);
    if (!confirmed) {
        WipeString(typed);
        return false;
    }
    WipeString(secret);
    secret = std::move(typed);
    return true;
}

} // namespace qo
