/*
 * Builds the key-store password window through Create and returns its AskSecret answer.
 */
#include "ui/form_cert_password.h"

namespace qo {

bool ShowFormCertPassword(QWidget* owner, TQoMemorySession* session, std::string& password) {
    return TformBase::Create<TformCertPassword>(owner, session)->AskSecret(password);
}

} // namespace qo
