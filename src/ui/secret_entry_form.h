#pragma once

#include "ui/form_base.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string>

namespace qo {

// The shape of the PIN and password questions: a title, one masked edit, OK and Cancel. The edit starts empty
// and holds the focus whenever the window shows.
class TSecretEntryForm : public TformBase {
    Q_OBJECT

public:
    explicit TSecretEntryForm(QWidget* owner = nullptr, TQoMemorySession* session = nullptr);

    QLineEdit& editPIN() { return editPIN_; }
    // Shows the window modally: true on OK, with the typed text in secret (the old one wiped); the edit is
    // emptied either way.
    bool AskSecret(std::string& secret);

protected:
    void FormShow() override;

    static constexpr int kClientWidth = 360;
    static constexpr int kClientHeight = 150;
    static constexpr int kMargin = 12;

private:
    QLabel labelTitle_;
    QLineEdit editPIN_;
    QPushButton buttonOK_;
    QPushButton buttonCancel_;
};

} // namespace qo
