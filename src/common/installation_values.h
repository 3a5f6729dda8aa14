#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qo {

// Values that the installation configures and the code never carries. They live in the machine hive under
// HKEY_LOCAL_MACHINE\Software\Orvanta\Quillora\Installation and are read there only: never through session
// parameters or the user's stores. None of them may reach the log.
inline constexpr std::string_view kInstallationKeyPath = "Software\\Orvanta\\Quillora\\Installation";

// The 70-byte key material of tagged streams, as 140 hexadecimal digits.
inline constexpr std::string_view kInstallationStreamKeyMaterial = "StreamKeyMaterial";

// The password of the system's own key-store files, which the session parameter value "@DEFAULT" stands for.
inline constexpr std::string_view kInstallationKeyStorePassword = "KeyStorePassword";

// A PEM file of one or more certification authorities that every TLS connection trusts besides the system
// store.
inline constexpr std::string_view kInstallationTrustedCaFile = "TrustedCaFile";

// The user and password of services whose authentication is "basicEmbed".
inline constexpr std::string_view kInstallationEmbeddedAuthenticationUser = "EmbeddedAuthenticationUser";
inline constexpr std::string_view kInstallationEmbeddedAuthenticationPassword = "EmbeddedAuthenticationPassword";

// The SHA-1 thumbprints of the two certificates the registration service may present, 40 hexadecimal digits
// each (any case; blanks and ":" between them are ignored).
inline constexpr std::string_view kInstallationServicePin1 = "ServicePin1";
inline constexpr std::string_view kInstallationServicePin2 = "ServicePin2";

// The self-service account used when the settings name none: a user name and an access key of 32 hexadecimal
// digits.
inline constexpr std::string_view kInstallationDefaultSelfServiceUser = "DefaultSelfServiceUser";
inline constexpr std::string_view kInstallationDefaultSelfServiceKey = "DefaultSelfServiceKey";

// The files of the signer and stamp certificates: the biometric-data signer, the three stamp certificates
// (the third is the internal PDF signer) and the local time-stamp authority's certificate (with the critical
// extended key usage timeStamping only). PKCS#12 or PEM with the private key, opened with KeyStorePassword.
inline constexpr std::string_view kInstallationBiometricDataSignerCertificateFile =
    "BiometricDataSignerCertificateFile";
inline constexpr std::string_view kInstallationStampCertificate1File = "StampCertificate1File";
inline constexpr std::string_view kInstallationStampCertificate2File = "StampCertificate2File";
inline constexpr std::string_view kInstallationStampCertificate3File = "StampCertificate3File";
inline constexpr std::string_view kInstallationLocalTsaCertificateFile = "LocalTsaCertificateFile";

// The serial numbers (16 hexadecimal digits, 8 bytes) of two certificates that count as trusted PDF signers:
// the first when the PKI CA store holds it, the second when the CA store does. None set: that rule is off.
inline constexpr std::string_view kInstallationPdfSignerSerial1 = "PdfSignerSerial1";
inline constexpr std::string_view kInstallationPdfSignerSerial2 = "PdfSignerSerial2";

// The set-up PIN of the DaDiz signing service, used when the service's "Pin" key is blank.
inline constexpr std::string_view kInstallationDaDizPin = "DaDizPin";

// A text value of the installation key; nothing when it is missing or the machine hive cannot be read.
std::optional<std::string> ReadInstallationValue(std::string_view name);

// The key material of tagged streams; nothing when it is missing or is not 140 hexadecimal digits.
std::optional<std::vector<unsigned char>> ReadStreamKeyMaterial();

} // namespace qo
