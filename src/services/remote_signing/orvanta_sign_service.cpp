/*
 * Implements the maker's remote signing service on top of the HSM base. It reads and writes its
 * extra keys, turns credentials into SOAP credentials, and sends certificate downloads and
 * signatures through a new ScribantExtended client for each call. AskCredentials puts the stored
 * OTP device into the credentials before the dialog chain and stores the chosen device after OK.
 * LoadCertificates and Sign each hand a callback to the base class, which supplies the
 * credentials. The callback wraps them for SOAP and wipes that SOAP copy on every way out.
 */
#include "services/remote_signing/orvanta_sign_service.h"

#include "common/certificate_helpers.h"
#include "common/qo_exception.h"
#include "common/scope_exit.h"
#include "common/secure_wipe.h"
#include "common/text_utils.h"
#include "devices/cards/certificate_store.h"
#include "services/remote_signing/remote_credentials.h"
#include "services/remote_signing/scribant_service.h"
#include "services/transport/soap_request_rewrite.h"

namespace qo {

// The class chain runs from the HSM base through this service to the automatic variant; the
// credentials window's InheritsFrom check relies on it.
constinit const ServiceClass TQOServiceOrvantaSign::ClassInfo{"TQOServiceOrvantaSign", &TQOHSMSignService::ClassInfo,
                                                              &CreateService<TQOServiceOrvantaSign>};
constinit const ServiceClass TQOServiceOrvantaAutomaticSign::ClassInfo{"TQOServiceOrvantaAutomaticSign",
                                                                       &TQOServiceOrvantaSign::ClassInfo,
                                                                       &CreateService<TQOServiceOrvantaAutomaticSign>};

namespace {

constexpr char kUsername2[] = "Username2";
constexpr char kUrl2[] = "Url2";
constexpr char kIdOtp[] = "IdOtp";

} // namespace

std::string TQOServiceOrvantaSign::GetUsername2() const {
    return ReadValue(kUsername2);
}

std::string TQOServiceOrvantaSign::GetUrl2() const {
    return ReadValue(kUrl2);
}

void TQOServiceOrvantaSign::SetUsername2(const std::string& value) const {
    WriteValue(kUsername2, value);
}

ra::credentials TQOServiceOrvantaSign::MakeCredentials(const TQOHSMCredentials& credentials) {
    ra::credentials soap;
    soap.username = credentials.User;
    soap.password = credentials.Password;
    soap.otp = credentials.Otp;
    // For example, an OtpId of 0 or -5 is sent as -1, and 3 is sent as 3.
    soap.idOtp = credentials.OtpId >= 1 ? credentials.OtpId : -1;
    return soap;
}

std::unique_ptr<ScribantExtended> TQOServiceOrvantaSign::GetScribantPort() {
    return std::make_unique<ScribantExtended>(CreateHTTPRIO(kScribantExtendedPort));
}

void TQOServiceOrvantaSign::DoBeforeExecute(std::string_view operation, std::string& request) {
    // The base's preparation runs first, then the request is rewritten to the shared form.
    TQOHSMSignService::DoBeforeExecute(operation, request);
    RewriteSoapRequest(operation, request);
}

bool TQOServiceOrvantaSign::AskCredentials(TQoMemorySession* session, TQOHSMCredentials& credentials,
                                           const TQOHSMCredentialsUI& ui) {
    // With no device stored the id is 0, which MakeCredentials later sends as -1.
    credentials.OtpId = DecimalOrZero(ReadValue(kIdOtp));
    if (!ShowOrvantaSignCredentials(*this, session, ui, credentials)) {
        return false;
    }
    // Written only after OK, so a cancel keeps the stored device.
    WriteValue(kIdOtp, std::to_string(credentials.OtpId));
    return true;
}

bool TQOServiceOrvantaSign::LoadCertificates(TQOMemoryCertificateStore& store) {
    return LoadCertificatesRemotely(store, [this, &store](const TQOHSMCredentials& credentials) {
        ra::credentials soap = MakeCredentials(credentials);
        // The guard wipes the SOAP secrets even when the call below throws.
        const ScopeExit wipe([&soap] { WipeSoapCredentials(soap); });
        const std::string der = GetScribantPort()->getCertificate(soap, ra::scribantImpl::DYNAMIC_);
        // An answer that does not parse as DER throws, so it leaves through the same path as a
        // failed call.
        X509Ptr certificate = ParseDerCertificate(der);
        if (!certificate) {
            throw QOException("il certificato ricevuto non è un certificato X.509 in formato DER");
        }
        store.Add(TX509Certificate(std::move(certificate)), false);
    });
}

bool TQOServiceOrvantaSign::Sign(const std::string& hash, std::string& signature) {
    return SignRemotely(signature, [this, &hash](const TQOHSMCredentials& credentials) {
        ra::credentials soap = MakeCredentials(credentials);
        const ScopeExit wipe([&soap] { WipeSoapCredentials(soap); });
        // The digest goes out unchanged; the returned bytes become the signature through
        // SignRemotely.
        return GetScribantPort()->signPKCS1WithSHA256(soap, hash, ra::scribantImpl::DYNAMIC_);
    });
}

} // namespace qo
