#pragma once

// The device side of a certificate renewal on the token of an open device session: clearing it, having it
// generate the purposes' key pairs and their requests, and checking and writing the contents that the
// registration service sends back. Ids, labels, key templates and token handles stay here; the renewal flows
// speak of purposes and contents.

#include "devices/cards/renewal_key_templates.h"

#include <openssl/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qo {

class Pkcs11Session;
class TQOSession;

// The label of the registration service's access token, kept on the token between the steps of a renewal.
inline constexpr char kAuthTokenLabel[] = "qoAuthToken";

// One object of a content: a certificate (DER), the holder's personal data, an image (the logo), or anything
// else, which the device does not store.
enum class TDeviceObjectKind { Certificate, PersonalData, Image, Other };

struct TDeviceObject {
    TDeviceObjectKind Kind = TDeviceObjectKind::Other;
    std::string Bytes;
};

// What the service delivers for one purpose; a content without a purpose is none the device knows.
struct TDeviceContent {
    std::optional<TRenewPurpose> Purpose;
    std::vector<TDeviceObject> Objects;
};

// What a renewal replaces on the token: its purposes, and whether it brings new personal data and a new logo. A
// renewal of only one purpose leaves the other purpose's objects, and the data objects it does not bring, as they
// are; one of both purposes (or of neither) replaces everything.
struct TRenewalScope {
    bool DS = true;
    bool CNS = true;
    bool PersonalData = true;
    bool Logo = true;

    // The renewal of the purposes asked for: new data objects come only with the contents.
    static TRenewalScope OfRequests(bool ds, bool cns);
    // The renewal that writes these contents.
    static TRenewalScope OfContents(const std::vector<TDeviceContent>& contents);
};

// Where the renewal's log lines go (the flows log only when the settings ask for it).
using TRenewalLog = std::function<void(const std::string& line)>;

class TRenewalDevice {
public:
    // The token of the device session. Raises QOException ("Selezionare un dispositivo di firma") when there is
    // no device session or it holds no token.
    explicit TRenewalDevice(TQOSession* device);

    // Deletes the token's objects but the access token, but the keys unless deleteKeys, and but what the scope
    // does not replace; the device's store no longer lists what went.
    void ClearTokenObjects(bool deleteKeys, const TRenewalScope& scope = {});
    // Has the token generate the purpose's key pair and answers its PKCS#10 request in Base64 on one line.
    std::string MakeRequest(TRenewPurpose purpose);
    // Raises QOException with a text for the user when the contents cannot be written over the token's key
    // pairs: a content without a purpose, an unreadable certificate, or a content with certificates none of
    // which carries the public key of its purpose's key pair. A content without a certificate (only data
    // objects) and further certificates (an issuer's) beside the matching one are accepted.
    void ValidateContents(const std::vector<TDeviceContent>& contents) const;
    // Writes one content (the caller validated it): the certificate of its purpose's key pair under the purpose's id
    // and label (any further certificate is left out with a log line: under that id it would pair with a key it does
    // not match), the personal data and the logo as data objects.
    void InstallContent(const TDeviceContent& content, const TRenewalLog& log);
    // Whether the token holds a certificate whose private key is on it: one that can sign a new challenge.
    bool HoldsCertificateWithKey() const;

private:
    // Whether the certificate carries the public key of the purpose's key pair on the token.
    bool MatchesKeyPair(TRenewPurpose purpose, X509* certificate) const;
    TQOSession& device_;
    Pkcs11Session& token_;
};

} // namespace qo
