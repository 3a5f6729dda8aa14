#include "ui/cert_form.h"

#include "core/messages/ui_port.h"

namespace qo {

namespace {

constexpr int kClientWidth = 420;
constexpr int kClientHeight = 130;
constexpr int kMargin = 12;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 6;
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

    buttonOK_.setObjectName(QStringLiteral("buttonOK"));
    buttonOK_.setGeometry(kClientWidth - kMargin - 2 * kButtonWidth - kButtonGap, kButtonTop, kButtonWidth,
                          kButtonHeight);
    buttonOK_.setDefault(true);
    buttonCancel_.setObjectName(QStringLiteral("buttonCancel"));
    buttonCancel_.setGeometry(kClientWidth - kMargin - kButtonWidth, kButtonTop, kButtonWidth, kButtonHeight);
    buttonCancel_.setAutoDefault(false);
    SetButtonModalResult(buttonOK_, mrOk);
    SetButtonModalResult(buttonCancel_, mrCancel);
    SetCancelButton(&buttonCancel_);
}

void TcertForm::SetItems(const std::vector<std::string>& items) {
    comboCert_.clear();
    for (const std::string& item : items) {
        comboCert_.addItem(QString::fromStdString(item));
    }
    comboCert_.setCurrentIndex(items.empty() ? -1 : 0);
}

bool ShowCertForm(QWidget* owner, TQoMemorySession* session, const std::vector<std::string>& items, int& index) {
    const auto form = TformBase::Create<TcertForm>(owner, session);
    form->SetItems(items);
    if (form->ShowModal() != mrOk || form->comboCert().currentIndex() < 0) {
        return false;
    }
    index = form->comboCert().currentIndex();
    return true;
}

} // namespace qo
