/*
 * Implements the registration service. It wipes its password when the password is replaced and
 * when the object is destroyed. It reports its user and logging switch to the web layer, chooses
 * Basic authentication only when a user is set, and rewrites each request after the base step.
 */
#include "services/orvanta_ra_service.h"

#include "common/secure_wipe.h"
#include "services/soap_request_rewrite.h"

namespace qo {

constinit const ServiceClass TQOServiceOrvantaRA::ClassInfo{"TQOServiceOrvantaRA", &TQOWebService::ClassInfo,
                                                            &CreateService<TQOServiceOrvantaRA>};

TQOServiceOrvantaRA::~TQOServiceOrvantaRA() {
    WipeString(password_);
}

// The old text is wiped before the new one is taken. The argument is wiped after the move, so
// whatever text the move leaves behind is cleared as well.
void TQOServiceOrvantaRA::SetPassword(std::string password) {
    WipeString(password_);
    password_ = std::move(password);
    WipeString(password);
}

bool TQOServiceOrvantaRA::IsLogActive() const {
    return LogActive;
}

std::string TQOServiceOrvantaRA::GetUsername() const {
    return User;
}

std::string TQOServiceOrvantaRA::GetPassword() const {
    return password_;
}

TAuthenticationType TQOServiceOrvantaRA::GetAuthenticationType() const {
    // An empty user gives atNone, so no credentials go out even when a password is set.
    return User.empty() ? atNone : atBasic;
}

void TQOServiceOrvantaRA::DoBeforeExecute(std::string_view operation, std::string& request) {
    TQOWebService::DoBeforeExecute(operation, request);
    RewriteSoapRequest(operation, request);
}

std::unique_ptr<IQuilloraServices> GetRaService(TQOServiceOrvantaRA& service, const std::string& url) {
    return std::make_unique<IQuilloraServices>(service.CreateHTTPRIO(kQuilloraServicesPort, url));
}

} // namespace qo
