/*
 * Builds a fixed-size PIN window with three masked edits, two show-in-clear switches and
 * OK/Cancel, centred on its owner. Each text change re-judges whether OK is enabled from copies of
 * all three texts, which are wiped when the check ends. Closing is gated by MangePinCloseAllowed
 * in done. AskPins hands the typed old and new texts over only on OK, and every other copy is
 * wiped.
 */
#include "ui/form_mange_pin.h"

#include "common/secure_wipe.h"
#include "core/messages/ui_port.h"
#include "devices/cards/mange_pin_rules.h"
#include "ui/secret_edit.h"
#include "ui/slot_guard.h"

namespace qo {

namespace {

// Worked values: the switches start at 12 + 260 + 8 = 280, and the button top is 250 - 25 - 12 =
// 213.
constexpr int kClientWidth = 360;
constexpr int kClientHeight = 250;
constexpr int kMargin = 12;
constexpr int kEditWidth = 260;
constexpr int kSwitchLeft = kMargin + kEditWidth + 8;
constexpr int kButtonHeight = 25;
constexpr int kButtonTop = kClientHeight - kButtonHeight - kMargin;

// The edit's text for a rule that only compares it; the copy is wiped by its holder.
std::string EditText(const QLineEdit& edit) {
    return edit.text().toStdString();
}

} // namespace

TformMangePin::TformMangePin(QWidget* owner, TQoMemorySession* session)
    : TformBase(owner, session), labelTitle_(this), labelOldPin_(this), editOldPIN_(this), labelNewPin_(this),
      editNewPIN_(this), labelConfirmNewPin_(this), editConfirmNewPIN_(this), switchOldPasswordChar_(this),
      switchNewPasswordChar_(this), buttonOK_(this), buttonCancel_(this) {
    // Only a title and a close box; the title bar offers no minimise or maximise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);
    // Set before Init, so PlaceForSession can still change it to screen centre when the owner is
    // embedded.
    SetPosition(TPosition::OwnerFormCenter);

    labelTitle_.setObjectName(QStringLiteral("labelTitle"));
    labelTitle_.setGeometry(kMargin, kMargin, kClientWidth - 2 * kMargin, 20);
    const struct {
        QLabel& label;
        const char* labelName;
        QLineEdit& edit;
        const char* editName;
        int top;
    } rows[] = {
        {labelOldPin_, "labelOldPin", editOldPIN_, "editOldPIN", 40},
        {labelNewPin_, "labelNewPin", editNewPIN_, "editNewPIN", 88},
        {labelConfirmNewPin_, "labelConfirmNewPin", editConfirmNewPIN_, "editConfirmNewPIN", 136},
    };
    // Rows are 48 apart, with each edit 16 below its label. For example, the new PIN label at 88
    // puts its edit at 104, level with its switch. Every edit triggers the OK check.
    for (const auto& row : rows) {
        SetUpLabelledEdit(row.label, row.labelName, row.edit, row.editName, kMargin, row.top, kEditWidth);
        SetEditMasked(row.edit, true);
        connect(&row.edit, &QLineEdit::textChanged, this, GuardSlot([this] { editNewPINChange(); }));
    }
    switchOldPasswordChar_.setObjectName(QStringLiteral("switchOldPasswordChar"));
    switchOldPasswordChar_.setGeometry(kSwitchLeft, 56, 24, 22);
    switchNewPasswordChar_.setObjectName(QStringLiteral("switchNewPasswordChar"));
    switchNewPasswordChar_.setGeometry(kSwitchLeft, 104, 24, 22);
    // The switches leave the focus, and so the caret, in the edit being typed in.
    switchOldPasswordChar_.setFocusPolicy(Qt::NoFocus);
    switchNewPasswordChar_.setFocusPolicy(Qt::NoFocus);
    connect(&switchOldPasswordChar_, &QCheckBox::clicked, this, GuardSlot([this] { switchOldPasswordCharClick(); }));
    connect(&switchNewPasswordChar_, &QCheckBox::clicked, this, GuardSlot([this] { switchNewPasswordCharClick(); }));

    SetUpOkCancelButtons(buttonOK_, buttonCancel_, kClientWidth - kMargin, kButtonTop);
}

void TformMangePin::SetKind(int kind) {
    const std::optional<TMangePinTexts> texts = MangePinTexts(kind);
    if (!texts) {
        return;
    }
    // The fields of texts are keys into this window's translation table, not the words shown.
    setWindowTitle(LangText(texts->Caption));
    labelTitle_.setText(LangText(texts->Title));
    labelOldPin_.setText(LangText(texts->OldPinLabel));
}

void TformMangePin::FormCreate() {
    // Base first, so the language is set before the tooltips are translated.
    TformBase::FormCreate();
    switchOldPasswordChar_.setToolTip(LangText("SwitchHint"));
    switchNewPasswordChar_.setToolTip(LangText("SwitchHint"));
}

void TformMangePin::FormShow() {
    TformBase::FormShow();
    // Focus goes to the first edit. OK's state is computed once here, since no text has changed
    // yet.
    editOldPIN_.setFocus();
    editNewPINChange();
}

void TformMangePin::editNewPINChange() {
    std::string oldOrPuk = EditText(editOldPIN_);
    std::string newPin = EditText(editNewPIN_);
    std::string confirmation = EditText(editConfirmNewPIN_);
    // The wipers are declared after their strings, so they are destroyed first and wipe each
    // string before it frees its memory, even if the check throws.
    const TStringWiper wipeOld(oldOrPuk);
    const TStringWiper wipeNew(newPin);
    const TStringWiper wipeConfirmation(confirmation);
    buttonOK_.setEnabled(MangePinOkEnabled(oldOrPuk, newPin, confirmation));
}

void TformMangePin::switchOldPasswordCharClick() {
    // Checked means shown in clear, so the mask is the inverse.
    SetEditMasked(editOldPIN_, !switchOldPasswordChar_.isChecked());
}

void TformMangePin::switchNewPasswordCharClick() {
    // One switch drives both new-PIN edits, so the confirmation is shown the same way as the
    // entry.
    const bool masked = !switchNewPasswordChar_.isChecked();
    SetEditMasked(editNewPIN_, masked);
    SetEditMasked(editConfirmNewPIN_, masked);
}

// OK, Cancel and Esc all end here. A refused close returns without ending the modal run, so the
// window stays open.
void TformMangePin::done(int modalResult) {
    std::string newPin = EditText(editNewPIN_);
    const TStringWiper wipeNew(newPin);
    if (!MangePinCloseAllowed(GetSession(), Lang(), modalResult == mrOk, newPin)) {
        return;
    }
    TformBase::done(modalResult);
}

bool TformMangePin::AskPins(std::string& oldOrPuk, std::string& newPin) {
    const bool confirmed = ShowModal() == mrOk;
    // All texts are taken out before the result is checked, so the window keeps none either way.
    // The confirmation only served the check and is wiped at once.
    std::string typedOld = TakeEditText(editOldPIN_);
    std::string typedNew = TakeEditText(editNewPIN_);
    std::string typedConfirmation = TakeEditText(editConfirmNewPIN_);
    WipeString(typedConfirmation);
    if (!confirmed) {
        WipeString(typedOld);
        WipeString(typedNew);
        return false;
    }
    // The caller's previous values are wiped before the typed strings are moved into them.
    WipeString(oldOrPuk);
    WipeString(newPin);
    oldOrPuk = std::move(typedOld);
    newPin = std::move(typedNew);
    return true;
}

bool ShowFormMangePin(QWidget* owner, TQoMemorySession* session, int kind, std::string& oldOrPuk, std::string& newPin) {
    // The window lives only for this call. SetKind runs after Init, so its texts replace the ones
    // ApplyTranslations gave.
    const auto form = TformBase::Create<TformMangePin>(owner, session);
    form->SetKind(kind);
    return form->AskPins(oldOrPuk, newPin);
}

} // namespace qo
