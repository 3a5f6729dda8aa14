/*
 * Implements the registration service object. It holds the account and the logging switch that the
 * web layer reads, and it wipes the password when the password is replaced or the object is
 * destroyed. It also hooks every new SOAP client: the peer certificate must match a configured
 * pin, and a non-HTTPS endpoint raises before any post. DoBeforeExecute runs the base step before
 * rewriting the request. GetRaService builds a new registration-port client from the service each
 * time it is called.
 */
#include "services/registration/orvanta_ra_service.h"

#include "common/program_log.h"
#include "common/qo_exception.h"
#include "common/secure_wipe.h"
#include "common/service_pins.h"
#include "common/text_utils.h"
#include "services/transport/soap_request_rewrite.h"

namespace qo {

constinit const ServiceClass TQOServiceOrvantaRA::ClassInfo{"TQOServiceOrvantaRA", &TQOWebService::ClassInfo,
                                                            &CreateService<TQOServiceOrvantaRA>};

TQOServiceOrvantaRA::~TQOServiceOrvantaRA() {
    WipeString(password_);
}

// The old text is wiped before the new one is taken. The moved-from argument is wiped as well, so
// no copy of the text outlives this call.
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
    // An empty user means atNone, so no credentials go out even when a password is set.
    return User.empty() ? atNone : atBasic;
}

void TQOServiceOrvantaRA::RIOCreated(SoapClient& client) {
    // The pins are read again on every check, so a change to them applies to the next connection.
    client.PeerCheck = [](X509* certificate) {
        const std::vector<std::string> pins = ReadServicePins();
        if (MatchesServicePin(certificate, pins)) {
            return true;
        }
        // With no pins configured, every certificate fails the check. The log then says so instead
        // of naming a thumbprint.
        WriteLogLine(pins.empty() ? "No valid service pin is configured: the registration service is not trusted"
                                  : "The registration service's certificate " + CertificateThumbprint(certificate) +
                                        " matches no service pin: nothing is sent");
        return false;
    };
    if (!UpperCaseAscii(client.Endpoint).starts_with("HTTPS://")) {
        client.OnBeforePost = [](TSoapHttpRequest&) {
            throw QOException("Il servizio non è sicuro");
        };
    }
}

void TQOServiceOrvantaRA::DoBeforeExecute(std::string_view operation, std::string& request) {
    // The base step runs first; the rewrite then works on the request as the base step left it.
    TQOWebService::DoBeforeExecute(operation, request);
    RewriteSoapRequest(operation, request);
}

std::unique_ptr<IQuilloraServices> GetRaService(TQOServiceOrvantaRA& service, const std::string& url) {
    return std::make_unique<IQuilloraServices>(service.CreateHTTPRIO(kQuilloraServicesPort, url));
}

} // namespace qo
