/*
 * Builds a fixed-size modal dialog with a prompt and a combo of certificate texts, and reports
 * which row the user picked. ShowCertForm creates the form, fills it through SetItems, shows it,
 * and reads the combo's current index only after an OK close.
 */
#include "ui/cert_form.h"

#include "core/messages/ui_port.h"

namespace qo {

namespace {

constexpr int kClientWidth = 420;
constexpr int kClientHeight = 130;
constexpr int kMargin = 12;
constexpr int kButtonHeight = 25;
// The buttons' top edge is 130 - 25 - 12 = 93, so they end one margin above the client area's
// bottom.
constexpr int kButtonTop = kClientHeight - kButtonHeight - kMargin;

} // namespace

TcertForm::TcertForm(QWidget* owner, TQoMemorySession* session)
    : TformBase(owner, session), lPrompt_(this), comboCert_(this), buttonOK_(this), buttonCancel_(this) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);
    SetPosition(TPosition::OwnerFormCenter);

    lPrompt_.setObjectName(QStringLiteral("lPrompt"));
    lPrompt_.setGeometry(kMargin, kMargin, kClientWidth - 2 * kMargin, 32);
    lPrompt_.setWordWrap(true);
    lPrompt_.setTextFormat(Qt::PlainText);
    comboCert_.setObjectName(QStringLiteral("comboCert"));
    comboCert_.setGeometry(kMargin, 48, kClientWidth - 2 * kMargin, 24);

    SetUpOkCancelButtons(buttonOK_, buttonCancel_, kClientWidth - kMargin, kButtonTop);
}

void TcertForm::SetItems(const std::vector<std::string>& items) {
    comboCert_.clear();
    for (const std::string& item : items) {
        comboCert_.addItem(QString::fromStdString(item));
    }
    // An empty list leaves no selection (-1), which ShowCertForm turns into a false answer even
    // after OK.
    comboCert_.setCurrentIndex(items.empty() ? -1 : 0);
}

bool ShowCertForm(QWidget* owner, TQoMemorySession* session, const std::vector<std::string>& items, int& index) {
    const auto form = TformBase::Create<TcertForm>(owner, session);
    form->SetItems(items);
    // index is written only on success; on Cancel, or with no row selected, the caller's value
    // stays as it was.
    if (form->ShowModal() != mrOk || form->comboCert().currentIndex() < 0) {
        return false;
    }
    index = form->comboCert().currentIndex();
    return true;
}

} // namespace qo
