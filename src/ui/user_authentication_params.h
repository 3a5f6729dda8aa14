#pragma once

#include "ui/form_base.h"
#include "ui/message_header.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string>

namespace qo {

// The dialog in which the operator enters the access data of the registration service.
class TformUserAuthenticationParams : public TformBase {
    Q_OBJECT

public:
    explicit TformUserAuthenticationParams(QWidget* owner = nullptr, TQoMemorySession* session = nullptr);

    QLineEdit& editUsername() { return editUsername_; }
    QLineEdit& editPassword() { return editPassword_; }

protected:
    void FormCreate() override;

private:
    // The change handler of both edits.
    void editUsernameChange();

    TMessageHeader header_;
    QLabel labelUsername_;
    QLineEdit editUsername_;
    QLabel labelPassword_;
    QLineEdit editPassword_;
    QPushButton buttonOK_;
    QPushButton buttonCancel_;
};

// Shows the access-data dialog filled with the two values, for the UI port's EditAccessData. On OK the texts come
// back as they stand (not trimmed) and the answer is true; otherwise both values stay as they were and the answer
// is false.
bool ShowUserAuthenticationParams(QWidget* owner, TQoMemorySession* session, std::string& user, std::string& password);

} // namespace qo
