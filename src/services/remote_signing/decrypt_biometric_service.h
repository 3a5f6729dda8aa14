#pragma once

#include "services/remote_signing/hsm_services.h"
#include "services/registration/quillora_services_types.h"

#include <memory>
#include <string>

namespace qo {

class ScribantExtended;

// The biometric-data decryption service ("com.orvanta.ca.decrypt"): the maker's remote HSM decrypts a CMS
// enveloped message or an RSA-encrypted buffer with the user's key, after user and password. What it
// answers is the user's plain data: the SOAP log never shows it.
class TQOServiceDecryptBiometricData : public TQOHSMDecryptService {
public:
    using TQOHSMDecryptService::TQOHSMDecryptService;
    static const ServiceClass ClassInfo;
    const ServiceClass& Class() const override { return ClassInfo; }

    // User and password, under the dialog's own labels.
    TQOHSMCredentialsUI GetCredentialsUI() const override;
    // The whole input, from its start, goes to the service; the plain bytes are written to the output at its
    // position. False, with nothing shown and the output untouched, when the credentials stay incomplete;
    // remote failures raise.
    bool DecryptCMS(std::istream& input, std::ostream& output) override;
    bool DecryptRSA(std::istream& input, std::ostream& output) override;

    // The request credentials of the stored ones (user and password; idOtp 0). The caller wipes them.
    ra::credentials MakeCredentials() const;
    std::unique_ptr<ScribantExtended> GetScribantPort();

protected:
    void DoBeforeExecute(std::string_view operation, std::string& request) override;

private:
    using TDecryption = std::string (ScribantExtended::*)(const ra::credentials&, const std::string&);
    bool Decrypt(std::istream& input, std::ostream& output, TDecryption decryption);
};

} // namespace qo
