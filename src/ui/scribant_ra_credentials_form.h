#pragma once

#include "ui/form_base.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string>

namespace qo {

// The account name at the registration service that the remote signing service's look-ups use. OK needs a
// name that is not blank.
class TformScribantRAServicesCredentials : public TformBase {
    Q_OBJECT

public:
    explicit TformScribantRAServicesCredentials(QWidget* owner = nullptr, TQoMemorySession* session = nullptr);

    QLineEdit& editUsername() { return editUsername_; }

protected:
    void FormShow() override;

private:
    void editUsernameChange();

    QLabel labelTitle_;
    QLineEdit editUsername_;
    QPushButton buttonOK_;
    QPushButton buttonCancel_;
};

// For the UI port's AskRegistrationUser: true on OK with the name as entered; otherwise the name stays.
bool ShowFormScribantRAServicesCredentials(QWidget* owner, TQoMemorySession* session, std::string& name);

} // namespace qo
