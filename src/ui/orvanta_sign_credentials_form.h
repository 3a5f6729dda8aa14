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

// The credentials of the maker's remote signing service: the remote device (with its look-up), the PIN, the
// OTP with the OTP device (look-up and SMS request) and the registration account. The window shows; the
// request's handlers decide, and a failure they raise ends at the handler of last resort with the window
// still open. The secrets are masked and leave the window when it closes.
class TformQOServiceOrvantaSignCredentials : public TformBase {
    Q_OBJECT

public:
    explicit TformQOServiceOrvantaSignCredentials(QWidget* owner = nullptr, TQoMemorySession* session = nullptr);

    // The panels, the edits and the handlers.
    void Setup(const OrvantaSignCredentialsRequest& request);
    // Shows the window modally: true on OK with the edits' texts (the replaced ones wiped) and the OTP device;
    // the secret edits are emptied either way.
    bool Ask(std::string& user, std::string& password, std::string& otp, int& otpType);

protected:
    void FormShow() override;

private:
    void editUserChange();
    void editOtpTypeChange();
    void buttonDeviceLockUpClick();
    void buttonOTPLockUpClick();
    void buttonSendSMSClick();
    void buttonSettingsClick();
    CredentialsEditState Edits() const;
    // editOtpType's value: -1 for an empty edit.
    int OtpType() const;
    void SetOtpType(int otpType);

    TMessageHeader header_;
    QLabel labelUsername_;
    QLineEdit editUser_;
    QPushButton buttonDeviceLockUp_;
    QWidget panelPassword_;
    QLabel labelPassword_;
    QLineEdit editPassword_;
    QWidget panelOTP_;
    QLabel labelOTP_;
    QLineEdit editOTP_;
    QLabel labelOtpType_;
    QLineEdit editOtpType_;
    QPushButton buttonOTPLockUp_;
    QPushButton buttonSendSMS_;
    QPushButton buttonSettings_;
    QPushButton buttonOK_;
    QPushButton buttonCancel_;
    OrvantaSignCredentialsRequest handlers_;
};

// For the UI port's ShowOrvantaSignCredentials.
bool ShowFormQOServiceOrvantaSignCredentials(QWidget* owner, const OrvantaSignCredentialsRequest& request,
                                             std::string& user, std::string& password, std::string& otp, int& otpType);

} // namespace qo
