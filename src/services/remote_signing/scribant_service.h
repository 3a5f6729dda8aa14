#pragma once

#include "common/enum_names.h"
#include "services/registration/quillora_services_types.h"
#include "services/transport/soap_client.h"
#include "services/transport/soap_port.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qo::ra {

// The HSM implementation that an operation addresses; the program always asks for DYNAMIC_.
enum class scribantImpl : std::uint8_t { LOCAL_, STATIC, DYNAMIC_ };
// The purpose of a key that the service's key-generation operations make (the program calls none of them).
enum class keyPurpose : std::uint8_t { NONE, AUTOMATIC, MASSIVE, REMOTE, PROTECT };

} // namespace qo::ra

namespace qo {

template <> struct EnumNameTable<ra::scribantImpl> {
    static constexpr std::string_view Names[] = {"LOCAL", "STATIC", "DYNAMIC"};
};
template <> struct EnumNameTable<ra::keyPurpose> {
    static constexpr std::string_view Names[] = {"NONE", "AUTOMATIC", "MASSIVE", "REMOTE", "PROTECT"};
};

// Wipes the secrets that SOAP credentials carry (password, OTP, security code).
void WipeSoapCredentials(ra::credentials& credentials);

// The remote signing service's port: the registration service's namespace (a build value), an empty
// SOAPAction, the faults wsFaultBean and WSException, and the decrypted answers as secrets of the logs.
extern const SoapPortDescriptor kScribantExtendedPort;

// The port type of the remote HSM services (signing and decryption), one SOAP client per object. Each call is
// one document-style request whose first parameter is the caller's credentials; bytes travel as
// base64Binary in std::string. Faults raise SoapFault or the port's typed faults; transport failures
// SoapTransportError. Only the operations that the program calls are here.
class ScribantExtended {
public:
    explicit ScribantExtended(std::unique_ptr<SoapClient> client);
    ~ScribantExtended();
    ScribantExtended(const ScribantExtended&) = delete;
    ScribantExtended& operator=(const ScribantExtended&) = delete;

    SoapClient& Client() { return *client_; }

    // The user's certificate, DER.
    std::string getCertificate(const ra::credentials& credentials, ra::scribantImpl impl);
    // The PKCS#1 v1.5 signature of a SHA-256 digest, sent as it is (no DigestInfo around it).
    std::string signPKCS1WithSHA256(const ra::credentials& credentials, const std::string& hash, ra::scribantImpl impl);
    // The plain content of a CMS enveloped message, and of an RSA-encrypted buffer.
    std::string decryptCMS(const ra::credentials& credentials, const std::string& cmsBuffer);
    std::string decryptRSA(const ra::credentials& credentials, const std::string& buffer);

private:
    std::unique_ptr<SoapClient> client_;
};

} // namespace qo
