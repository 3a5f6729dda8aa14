#pragma once

#include "services/remote_signing/hsm_services.h"
#include "services/registration/quillora_services_types.h"

#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace qo {

class ScribantExtended;

// The maker's remote signing service: the user's key lives in a remote HSM, which signs SHA-256 digests over
// the ScribantExtended port. Besides the base keys its section holds "Username2", the account at the
// registration service for the credentials dialog's look-ups, "Url2", that service's address (blank: the
// service's own), and "IdOtp", the OTP device last chosen. Until its certificate is loaded only the user
// name is asked; then password and OTP.
class TQOServiceOrvantaSign : public TQOHSMSignService {
public:
    using TQOHSMSignService::TQOHSMSignService;
    static const ServiceClass ClassInfo;
    const ServiceClass& Class() const override { return ClassInfo; }

    std::string GetUsername2() const;
    std::string GetUrl2() const;
    // Written only when it differs and the store may be written.
    void SetUsername2(const std::string& value) const;

    // The SOAP credentials of complete credentials: user, password and OTP always sent, idOtp the OTP
    // device or -1 for none (an OtpId of 0 or less). The caller wipes them (WipeSoapCredentials).
    static ra::credentials MakeCredentials(const TQOHSMCredentials& credentials);
    // A new client of the signing port at the service's address.
    std::unique_ptr<ScribantExtended> GetScribantPort();

    // The credentials dialog of this service, with the OTP device of "IdOtp" (0 when none is stored); the
    // device chosen is written back on OK.
    bool AskCredentials(TQoMemorySession* session, TQOHSMCredentials& credentials,
                        const TQOHSMCredentialsUI& ui) override;
    TQOHSMCredentialFields GetCertificateCredentialsKind() const override { return 0; }

    // The user's certificate, downloaded, as the store's one certificate. False when the user cancelled
    // (silently) or the download failed (an error box); either way the certificate counts as loaded after
    // complete credentials, so the next request asks for the password and the OTP too.
    bool LoadCertificates(TQOMemoryCertificateStore& store) override;
    // The remote signature of the hash, sent as it is. False, after an error box (or message 12 when the user
    // gave no complete credentials), when there is none.
    bool Sign(const std::string& hash, std::string& signature) override;

protected:
    // The registration service's request form, which the signing service shares.
    void DoBeforeExecute(std::string_view operation, std::string& request) override;
};

// The automatic variant: the user name and password sign; no OTP is asked.
class TQOServiceOrvantaAutomaticSign : public TQOServiceOrvantaSign {
public:
    using TQOServiceOrvantaSign::TQOServiceOrvantaSign;
    static const ServiceClass ClassInfo;
    const ServiceClass& Class() const override { return ClassInfo; }

    TQOHSMCredentialFields GetCredentialsKind() const override { return cfPassword; }
};

} // namespace qo
