/*
 * Extends the secret-entry window with the reader name in its title and a retry prompt, and keeps
 * the window on top.
 */
#include "ui/form_pin.h"

#include "core/messages/ui_port.h"

namespace qo {

TformPin::TformPin(QWidget* owner, TQoMemorySession* session) : TSecretEntryForm(owner, session), labelPrompt_(this) {
    labelPrompt_.setObjectName(QStringLiteral("labelPrompt"));
    labelPrompt_.setGeometry(kMargin, 76, kClientWidth - 2 * kMargin, 20);
    // Plain text, so a translated prompt is never read as rich text.
    labelPrompt_.setTextFormat(Qt::PlainText);
}

void TformPin::FormCreate() {
    TSecretEntryForm::FormCreate();
    // Set after the base, so the window stays on top whatever the owner or session decided.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

void TformPin::Setup(const std::string& readerName, bool retry) {
    if (!readerName.empty()) {
        // Example: reader "R1" turns a title T into "T [R1]"; an empty name leaves the title as it
        // is.
        setWindowTitle(windowTitle() + QStringLiteral(" [") + QString::fromStdString(readerName) + QStringLiteral("]"));
    }
    // Without a retry the prompt is left empty.
    labelPrompt_.setText(retry ? LangText("IDS_0") : QString());
}

bool ShowFormPin(QWidget* owner, const PinDialogRequest& request, std::string& pin) {
    const auto form = TformBase::Create<TformPin>(owner, request.Session);
    form->Setup(request.ReaderName, request.Retry);
    return form->AskSecret(pin);
}

} // namespace qo
