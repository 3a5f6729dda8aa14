#pragma once

#include "ui/form_base.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string>

namespace qo {

// The PUK and new PIN, or the old and new PIN. Every secret starts masked; a switch shows its edits in clear.
class TformMangePin : public TformBase {
    Q_OBJECT

public:
    explicit TformMangePin(QWidget* owner = nullptr, TQoMemorySession* session = nullptr);

    // The caption, title and first label of the kind (0 unblock, 1 change); other kinds keep the designed texts.
    void SetKind(int kind);
    // Shows the window modally: true on OK, with the texts as typed (the old values wiped). The edits are
    // emptied either way.
    bool AskPins(std::string& oldOrPuk, std::string& newPin);

    void done(int modalResult) override;

protected:
    void FormCreate() override;
    void FormShow() override;

private:
    void editNewPINChange();
    void switchOldPasswordCharClick();
    void switchNewPasswordCharClick();

    QLabel labelTitle_;
    QLabel labelOldPin_;
    QLineEdit editOldPIN_;
    QLabel labelNewPin_;
    QLineEdit editNewPIN_;
    QLabel labelConfirmNewPin_;
    QLineEdit editConfirmNewPIN_;
    QCheckBox switchOldPasswordChar_;
    QCheckBox switchNewPasswordChar_;
    QPushButton buttonOK_;
    QPushButton buttonCancel_;
};

// For the UI port's ShowMangePinDialog.
bool ShowFormMangePin(QWidget* owner, TQoMemorySession* session, int kind, std::string& oldOrPuk, std::string& newPin);

} // namespace qo
