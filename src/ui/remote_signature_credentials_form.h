#pragma once

#include "core/messages/ui_port.h"
#include "ui/form_base.h"
#include "ui/message_header.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <string>

namespace qo {

// The credentials of a remote service: the user name and, as the service asks, the password and the OTP, each
// on a panel of its own; a hidden panel takes its height away from the window. The secrets are masked and
// leave the window when it closes.
class TformQOServiceRemoteSignatureCredentials : public TformBase {
    Q_OBJECT

public:
    explicit TformQOServiceRemoteSignatureCredentials(QWidget* owner = nullptr, TQoMemorySession* session = nullptr);

    // The panels, the captions that replace the window's own, the user name and the password.
    void Setup(const RemoteCredentialsRequest& request);
    // Shows the window modally: true on OK with the three edits' texts (the replaced ones wiped); the secret
    // edits are emptied either way.
    bool Ask(std::string& user, std::string& password, std::string& otp);

protected:
    void FormShow() override;

private:
    // The change handler of the three edits: OK as the edits are.
    void editUserChange();
    CredentialsEditState Edits() const;

    TMessageHeader header_;
    QWidget panelUsername_;
    QLabel labelUsername_;
    QLineEdit editUser_;
    QWidget panelPassword_;
    QLabel labelPassword_;
    QLineEdit editPassword_;
    QWidget panelOTP_;
    QLabel labelOTP_;
    QLineEdit editOTP_;
    QPushButton buttonOK_;
    QPushButton buttonCancel_;
};

// For the UI port's ShowRemoteCredentials.
bool ShowFormQOServiceRemoteSignatureCredentials(QWidget* owner, const RemoteCredentialsRequest& request,
                                                 std::string& user, std::string& password, std::string& otp);

// Gives the focus to the edit that the rule names (none: the focus stays).
void FocusCredentialsEdit(std::optional<CredentialsEdit> edit, QLineEdit& user, QLineEdit& password, QLineEdit& otp);

} // namespace qo
