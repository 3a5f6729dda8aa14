/*
 * Runs the token side of a renewal through the device session's Pkcs11Session. ClearTokenObjects
 * empties the token down to what the scope keeps. MakeRequest has the token generate one purpose's
 * key pair and builds a request with it. ValidateContents checks the returned contents against
 * those key pairs, and InstallContent writes them. TRenewalScope tells the clearing step which
 * purpose's id and which data labels to spare. MatchesKeyPair links checking and writing: a
 * certificate counts only when its public key equals one read back from a public-key object under
 * the purpose's id, so the key pairs must exist before contents are checked or written.
 */
#include "devices/cards/renewal_device.h"

#include "common/certificate_helpers.h"
#include "common/certificate_request.h"
#include "common/qo_exception.h"
#include "common/text_utils.h"
#include "devices/cards/device_storage.h"
#include "devices/cards/pkcs11/token_certificate_store.h"
#include "devices/cards/pkcs11/token_data_objects.h"
#include "devices/cards/pkcs11/token_key.h"
#include "devices/cards/pkcs11/token_objects.h"
#include "devices/cards/pkcs11/token_writing.h"

#include <algorithm>

namespace qo {

namespace {

// Labels of the two data objects: InstallContent writes under them, and a partial
// ClearTokenObjects spares them by label.
constexpr char kPersonalDataLabel[] = "PDATA";
constexpr char kLogoLabel[] = "logo";

// Called from the constructor's initializer list, so a missing device or token raises before the
// object exists.
Pkcs11Session& TokenOf(TQOSession* device) {
    if (!device || !device->IsPKCS11()) {
        throw QOException("Selezionare un dispositivo di firma");
    }
    return *device->PKCS11;
}

// Compares with SameText, as the object labels on the token are compared.
bool ContainsText(const std::vector<std::string>& texts, std::string_view text) {
    return std::ranges::any_of(texts, [&](const std::string& item) { return SameText(item, text); });
}

bool HasPurpose(const std::vector<TDeviceContent>& contents, TRenewPurpose purpose) {
    return std::ranges::any_of(contents, [&](const TDeviceContent& content) { return content.Purpose == purpose; });
}

bool Brings(const std::vector<TDeviceContent>& contents, TDeviceObjectKind kind) {
    return std::ranges::any_of(contents, [&](const TDeviceContent& content) {
        return std::ranges::any_of(content.Objects, [&](const TDeviceObject& object) { return object.Kind == kind; });
    });
}

} // namespace

TRenewalDevice::TRenewalDevice(TQOSession* device) : device_(*device), token_(TokenOf(device)) {}

// Requests bring no data objects yet, so a one-purpose request leaves both PDATA and logo on the
// token.
TRenewalScope TRenewalScope::OfRequests(bool ds, bool cns) {
    return {ds, cns, false, false};
}

// A content whose Purpose is empty never equals either purpose, so it counts toward neither DS nor
// CNS.
TRenewalScope TRenewalScope::OfContents(const std::vector<TDeviceContent>& contents) {
    return {HasPurpose(contents, rpDS), HasPurpose(contents, rpCNS), Brings(contents, TDeviceObjectKind::PersonalData),
            Brings(contents, TDeviceObjectKind::Image)};
}

void TRenewalDevice::ClearTokenObjects(bool deleteKeys, const TRenewalScope& scope) {
    // Only a renewal of one purpose keeps anything of the other's.
    const bool partial = scope.DS != scope.CNS;
    // Example: scope DS true, CNS false gives keptId = the CNS id, so the CNS key pair and
    // certificate survive; with both or neither, keptId and keptDataLabels stay empty.
    const std::string keptId = partial ? PurposeObjects(scope.DS ? rpCNS : rpDS).Id : std::string();
    std::vector<std::string> keptDataLabels;
    if (partial && !scope.PersonalData) {
        keptDataLabels.push_back(kPersonalDataLabel);
    }
    if (partial && !scope.Logo) {
        keptDataLabels.push_back(kLogoLabel);
    }
    for (const TokenObjectInfo& object : ListTokenObjects(token_)) {
        const bool key = object.Class == CKO_PUBLIC_KEY || object.Class == CKO_PRIVATE_KEY;
        // Keys survive by class when deleteKeys is false, whatever their id; data labels are
        // checked only for CKO_DATA objects.
        const bool kept = SameText(object.Label, kAuthTokenLabel) || (key && !deleteKeys) ||
                          (!keptId.empty() && object.Id == keptId) ||
                          (object.Class == CKO_DATA && ContainsText(keptDataLabels, object.Label));
        if (!kept) {
            DestroyTokenObject(token_, object.Handle);
        }
    }
    // Refreshing makes the device's store drop the objects just destroyed.
    if (device_.Storage && device_.Storage->TokenStore()) {
        device_.Storage->TokenStore()->Refresh();
    }
}

std::string TRenewalDevice::MakeRequest(TRenewPurpose purpose) {
    Pkcs11Template publicTemplate;
    Pkcs11Template privateTemplate;
    KeyTemplates(purpose, publicTemplate, privateTemplate);
    const TokenKeyPair pair = GenerateRsaKeyPairOnToken(token_, publicTemplate, privateTemplate);
    // The public half is read back from the token and handed with the private handle to
    // MakeTokenSigningKey, and the request is built from that key.
    const EvpPkeyPtr publicKey = ReadTokenRsaPublicKey(token_, pair.PublicKey);
    const EvpPkeyPtr key = MakeTokenSigningKey(token_, pair.PrivateKey, publicKey.get());
    return MakeCertificateRequestBase64(key.get());
}

bool TRenewalDevice::MatchesKeyPair(TRenewPurpose purpose, X509* certificate) const {
    std::string id = PurposeObjects(purpose).Id;
    // Every public key under the purpose's id is tried; one equal key is enough, and none gives
    // false.
    const std::vector<CK_OBJECT_HANDLE> keys = FindObjectsOfClass(token_, CKO_PUBLIC_KEY, {MakeAttribute(CKA_ID, id)});
    return std::ranges::any_of(keys, [&](CK_OBJECT_HANDLE key) {
        const EvpPkeyPtr publicKey = ReadTokenRsaPublicKey(token_, key);
        return EVP_PKEY_eq(publicKey.get(), X509_get0_pubkey(certificate)) == 1;
    });
}

void TRenewalDevice::ValidateContents(const std::vector<TDeviceContent>& contents) const {
    constexpr char kInvalid[] = "Il servizio ha restituito contenuti non validi per il dispositivo: ";
    for (const TDeviceContent& content : contents) {
        if (!content.Purpose) {
            throw QOException(std::string(kInvalid) + "contenuto senza finalità");
        }
        const TPurposeObjects& objects = PurposeObjects(*content.Purpose);
        bool anyCertificate = false;
        bool matching = false;
        for (const TDeviceObject& object : content.Objects) {
            if (object.Kind != TDeviceObjectKind::Certificate) {
                continue;
            }
            const X509Ptr certificate = ParseDerCertificate(object.Bytes);
            if (!certificate) {
                throw QOException(std::string(kInvalid) + "certificato " + objects.Name + " illeggibile");
            }
            anyCertificate = true;
            // Once matching is true, the short-circuit skips further key comparisons, but later
            // certificates are still parsed, so an unreadable one still raises.
            matching = matching || MatchesKeyPair(*content.Purpose, certificate.get());
        }
        if (anyCertificate && !matching) {
            throw QOException(std::string(kInvalid) + "il certificato " + objects.Name +
                              " non corrisponde alla chiave del dispositivo");
        }
    }
}

bool TRenewalDevice::HoldsCertificateWithKey() const {
    for (const TokenCertificate& item : ReadTokenCertificates(token_)) {
        if (FindPrivateKey(token_, item.Id, item.Certificate.get())) {
            return true;
        }
    }
    return false;
}

void TRenewalDevice::InstallContent(const TDeviceContent& content, const TRenewalLog& log) {
    // A content without a purpose is skipped without a log line.
    if (!content.Purpose) {
        return;
    }
    const TPurposeObjects& objects = PurposeObjects(*content.Purpose);
    bool written = false;
    for (const TDeviceObject& object : content.Objects) {
        switch (object.Kind) {
        case TDeviceObjectKind::Certificate: {
            const X509Ptr certificate = ParseDerCertificate(object.Bytes);
            if (!certificate) {
                throw QOException("Certificato " + std::string(objects.Name) + " illeggibile");
            }
            // The extra reference belongs to the second X509Ptr, which frees it when the temporary
            // TX509Certificate goes; certificate keeps its own.
            X509_up_ref(certificate.get());
            const std::string name = SubjectNameEntry(TX509Certificate(X509Ptr(certificate.get())), NID_commonName);
            // Only the first matching certificate is written. Example: [issuer, own, own again]
            // logs the issuer as skipped, writes the second, and skips the third because written
            // is set.
            if (written || !MatchesKeyPair(*content.Purpose, certificate.get())) {
                log("Certificate skipped (" + std::string(objects.Name) + ") : " + name +
                    ": it is not the certificate of the device's key pair");
                break;
            }
            ImportCertificateToToken(token_, certificate.get(), objects.Id, objects.CertificateLabel);
            written = true;
            log("Certificate added (" + std::string(objects.Name) + ") : " + name);
            break;
        }
        case TDeviceObjectKind::PersonalData:
            CreateDataObject(token_, kPersonalDataLabel, {}, object.Bytes, false);
            break;
        case TDeviceObjectKind::Image:
            CreateDataObject(token_, kLogoLabel, {}, object.Bytes, false);
            break;
        // Objects of any other kind are dropped without a log line.
        case TDeviceObjectKind::Other:
            break;
        }
    }
}

} // namespace qo
