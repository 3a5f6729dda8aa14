/*
 * Implements the biometric decryption service on the remote Scribant extended SOAP port. Both
 * operations share one path: credentials are requested and turned into SOAP credentials, the whole
 * input is read into bytes, and the chosen port method decrypts them before the plain result is
 * written to the output. Each outgoing request is rewritten after the base class has prepared it.
 */
#include "services/remote_signing/decrypt_biometric_service.h"

#include "common/byte_array.h"
#include "common/scope_exit.h"
#include "common/secure_wipe.h"
#include "common/variant_byte_array.h"
#include "services/remote_signing/scribant_service.h"
#include "services/transport/soap_request_rewrite.h"

#include <ostream>

namespace qo {

constinit const ServiceClass TQOServiceDecryptBiometricData::ClassInfo{
    "TQOServiceDecryptBiometricData", &TQOHSMDecryptService::ClassInfo, &CreateService<TQOServiceDecryptBiometricData>};

TQOHSMCredentialsUI TQOServiceDecryptBiometricData::GetCredentialsUI() const {
    TQOHSMCredentialsUI ui;
    ui.Fields = cfPassword;
    return ui;
}

void TQOServiceDecryptBiometricData::DoBeforeExecute(std::string_view operation, std::string& request) {
    // The base runs first, so RewriteSoapRequest works on the request as the base left it.
    TQOHSMDecryptService::DoBeforeExecute(operation, request);
    RewriteSoapRequest(operation, request);
}

// Only the user and password are copied from the stored credentials; the OTP is not carried.
ra::credentials TQOServiceDecryptBiometricData::MakeCredentials() const {
    const TQOHSMCredentials credentials = GetCredentials();
    ra::credentials soap;
    soap.username = credentials.User;
    soap.password = credentials.Password;
    return soap;
}

std::unique_ptr<ScribantExtended> TQOServiceDecryptBiometricData::GetScribantPort() {
    // Each call builds a new port over a fresh HTTP RIO for kScribantExtendedPort.
    return std::make_unique<ScribantExtended>(CreateHTTPRIO(kScribantExtendedPort));
}

bool TQOServiceDecryptBiometricData::Decrypt(std::istream& input, std::ostream& output, TDecryption decryption) {
    if (CredentialsIncomplete(RequestCredentials())) {
        return false;
    }
    ra::credentials credentials = MakeCredentials();
    // The SOAP credentials are wiped on every exit, including when the remote call throws.
    const ScopeExit wipeCredentials([&credentials] { WipeSoapCredentials(credentials); });
    const std::vector<unsigned char> source = StreamToVariantArray(input);
    // The temporary port lives until the end of this statement, after the member-pointer call has
    // returned its plain bytes.
    std::string plain = (GetScribantPort().get()->*decryption)(credentials, BytesToString(source));
    const TStringWiper wipePlain(plain);
    output.write(plain.data(), static_cast<std::streamsize>(plain.size()));
    return true;
}

bool TQOServiceDecryptBiometricData::DecryptCMS(std::istream& input, std::ostream& output) {
    return Decrypt(input, output, &ScribantExtended::decryptCMS);
}

bool TQOServiceDecryptBiometricData::DecryptRSA(std::istream& input, std::ostream& output) {
    return Decrypt(input, output, &ScribantExtended::decryptRSA);
}

} // namespace qo
