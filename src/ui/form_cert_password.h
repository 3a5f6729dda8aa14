#pragma once

#include "ui/secret_entry_form.h"

namespace qo {

// The password question of a key-store file.
class TformCertPassword : public TSecretEntryForm {
    Q_OBJECT

public:
    using TSecretEntryForm::TSecretEntryForm;
};

// For the UI port's ShowCertPasswordDialog.
bool ShowFormCertPassword(QWidget* owner, TQoMemorySession* session, std::string& password);

} // namespace qo
