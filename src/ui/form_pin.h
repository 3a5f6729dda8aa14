#pragma once

#include "ui/secret_entry_form.h"

namespace qo {

struct PinDialogRequest;

// The PIN question of a device login; it stays above the other windows.
class TformPin : public TSecretEntryForm {
    Q_OBJECT

public:
    explicit TformPin(QWidget* owner = nullptr, TQoMemorySession* session = nullptr);

    // The remembered reader in the caption, and the lock warning on a retry.
    void Setup(const std::string& readerName, bool retry);

protected:
    void FormCreate() override;

private:
    QLabel labelPrompt_;
};

// For the UI port's ShowPinDialog.
bool ShowFormPin(QWidget* owner, const PinDialogRequest& request, std::string& pin);

} // namespace qo
