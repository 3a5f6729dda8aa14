// The device side of a renewal: clearing the token, key pairs and their requests, writing the new contents.

#include "app/data_module.h"
#include "app/main_window_state.h"
#include "app/renewal_key_templates.h"
#include "app/smart_card_object.h"
#include "common/certificate_helpers.h"
#include "common/certificate_request.h"
#include "common/qo_exception.h"
#include "common/text_utils.h"
#include "core/messages/progress.h"
#include "devices/device_storage.h"
#include "devices/pkcs11/token_certificate_store.h"
#include "devices/pkcs11/token_data_objects.h"
#include "devices/pkcs11/token_key.h"
#include "devices/pkcs11/token_objects.h"
#include "devices/pkcs11/token_writing.h"

#include <algorithm>
#include <optional>

namespace qo {

namespace {

constexpr char kKeepDeviceText[] = "Attenzione non rimuovere il dispositivo";
constexpr char kPersonalDataLabel[] = "PDATA";
constexpr char kLogoLabel[] = "logo";

bool SameTextIgnoringCase(const std::string& left, const std::string& right) {
    return UpperCaseAscii(left) == UpperCaseAscii(right);
}

bool ContainsIgnoringCase(const std::vector<std::string>& texts, const std::string& text) {
    return std::ranges::any_of(texts, [&](const std::string& item) { return SameTextIgnoringCase(item, text); });
}

// The progress window closes whatever happens.
struct ProgressScope {
    ProgressScope(TQoMemorySession& session) { ShowProgress(&session, kKeepDeviceText, true, true); }
    ~ProgressScope() { HideProgress(); }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;
};

TQOSession& OpenTokenDevice(TQoMemorySession& session) {
    TQOSession* device = GetTDM(session).GetDeviceSession();
    if (!device || !device->IsPKCS11()) {
        throw QOException("Selezionare un dispositivo di firma");
    }
    return *device;
}

std::optional<TRenewPurpose> PurposeOf(const ra::smartCardContent& content) {
    if (!content.purpose) {
        return std::nullopt;
    }
    return *content.purpose == ra::contentPurpose::DS ? rpDS : rpCNS;
}

X509Ptr ParseCertificate(const ra::smartCardObject& object) {
    const std::string bytes = object.content ? object.content->Bytes : std::string();
    auto data = reinterpret_cast<const unsigned char*>(bytes.data());
    X509Ptr certificate(d2i_X509(nullptr, &data, static_cast<long>(bytes.size())));
    if (!certificate || data != reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size()) {
        return nullptr;
    }
    return certificate;
}

bool Brings(const ra::Array_Of_smartCardContent& contents, ra::objectType type) {
    return std::ranges::any_of(contents, [&](const ra::smartCardContent& content) {
        return std::ranges::any_of(content.objects,
                                   [&](const ra::smartCardObject& object) { return object.objectType == type; });
    });
}

// What a renewal of only some purposes keeps: the objects of the other purpose.
std::vector<std::string> IdsNotRenewed(bool ds, bool cns) {
    std::vector<std::string> ids;
    if (ds != cns) {
        ids.push_back(PurposeObjects(ds ? rpCNS : rpDS).Id);
    }
    return ids;
}

} // namespace

void TqocaMainState::RenewPurposes(const std::vector<std::string>& purposes, bool& ds, bool& cns) {
    ds = ContainsIgnoringCase(purposes, "DS");
    cns = ContainsIgnoringCase(purposes, "CNS");
}

void TqocaMainState::ContentPurposes(const ra::Array_Of_smartCardContent& contents, bool& ds, bool& cns) {
    ds = std::ranges::any_of(contents, [](const ra::smartCardContent& c) { return PurposeOf(c) == rpDS; });
    cns = std::ranges::any_of(contents, [](const ra::smartCardContent& c) { return PurposeOf(c) == rpCNS; });
}

void TqocaMainState::ClearTokenObjects(bool deleteKeys, const std::vector<std::string>& keptIds,
                                       const std::vector<std::string>& keptDataLabels) {
    TQOSession& device = OpenTokenDevice(session_);
    Pkcs11Session& token = *device.PKCS11;
    for (const TokenObjectInfo& object : ListTokenObjects(token)) {
        const bool key = object.Class == CKO_PUBLIC_KEY || object.Class == CKO_PRIVATE_KEY;
        const bool kept = SameTextIgnoringCase(object.Label, kAuthTokenLabel) || (key && !deleteKeys) ||
                          (!object.Id.empty() && std::ranges::find(keptIds, object.Id) != keptIds.end()) ||
                          (object.Class == CKO_DATA && ContainsIgnoringCase(keptDataLabels, object.Label));
        if (!kept) {
            DestroyTokenObject(token, object.Handle);
        }
    }
    if (device.Storage && device.Storage->TokenStore()) {
        device.Storage->TokenStore()->Refresh(); // the store no longer lists what went
    }
}

void TqocaMainState::BuildRequests(bool ds, bool cns, ra::Array_Of_csr& requests) {
    const ProgressScope progress(session_);
    ShowStatus("Inizializzazione dispositivo...");
    ClearTokenObjects(true, IdsNotRenewed(ds, cns),
                      ds != cns ? std::vector<std::string>{kPersonalDataLabel, kLogoLabel}
                                : std::vector<std::string>{});
    Pkcs11Session& token = *OpenTokenDevice(session_).PKCS11;
    if (ds) {
        ShowStatus("Generazione richiesta sottoscrizione...");
        requests.push_back({ra::certificateType::SOTTOSCRIZIONE, MakeDsRequest(token)});
    }
    if (cns) {
        ShowStatus("Generazione richiesta autenticazione...");
        requests.push_back({ra::certificateType::AUTENTICAZIONE, MakeCnsRequest(token)});
    }
}

std::string TqocaMainState::MakeDsRequest(Pkcs11Session& tokenSession) {
    return MakeRequest(rpDS, tokenSession);
}

std::string TqocaMainState::MakeCnsRequest(Pkcs11Session& tokenSession) {
    return MakeRequest(rpCNS, tokenSession);
}

std::string TqocaMainState::MakeRequest(int purpose, Pkcs11Session& tokenSession) {
    Pkcs11Template publicTemplate;
    Pkcs11Template privateTemplate;
    KeyTemplates(static_cast<TRenewPurpose>(purpose), publicTemplate, privateTemplate);
    const TokenKeyPair pair = GenerateRsaKeyPairOnToken(tokenSession, publicTemplate, privateTemplate);
    const EvpPkeyPtr publicKey = ReadTokenRsaPublicKey(tokenSession, pair.PublicKey);
    const EvpPkeyPtr key = MakeTokenSigningKey(tokenSession, pair.PrivateKey, publicKey.get());
    return MakeCertificateRequestBase64(key.get());
}

void TqocaMainState::ValidateContents(const ra::Array_Of_smartCardContent& contents) {
    constexpr char kInvalid[] = "Il servizio ha restituito contenuti non validi per il dispositivo: ";
    Pkcs11Session& token = *OpenTokenDevice(session_).PKCS11;
    bool certified[2] = {false, false};
    for (const ra::smartCardContent& content : contents) {
        const std::optional<TRenewPurpose> purpose = PurposeOf(content);
        if (!purpose) {
            throw QOException(std::string(kInvalid) + "contenuto senza finalità");
        }
        const TPurposeObjects& objects = PurposeObjects(*purpose);
        for (const ra::smartCardObject& object : content.objects) {
            if (object.objectType != ra::objectType::X509Cert) {
                continue;
            }
            const X509Ptr certificate = ParseCertificate(object);
            if (!certificate) {
                throw QOException(std::string(kInvalid) + "certificato " + objects.Name + " illeggibile");
            }
            std::string id = objects.Id;
            const std::vector<CK_OBJECT_HANDLE> keys =
                FindObjectsOfClass(token, CKO_PUBLIC_KEY, {MakeAttribute(CKA_ID, id)});
            const bool matches = std::ranges::any_of(keys, [&](CK_OBJECT_HANDLE key) {
                const EvpPkeyPtr publicKey = ReadTokenRsaPublicKey(token, key);
                return EVP_PKEY_eq(publicKey.get(), X509_get0_pubkey(certificate.get())) == 1;
            });
            if (!matches) {
                throw QOException(std::string(kInvalid) + "il certificato " + objects.Name +
                                  " non corrisponde alla chiave del dispositivo");
            }
            certified[*purpose] = true;
        }
    }
    bool ds = false;
    bool cns = false;
    ContentPurposes(contents, ds, cns);
    if ((ds && !certified[rpDS]) || (cns && !certified[rpCNS])) {
        throw QOException(std::string(kInvalid) + "certificato mancante");
    }
}

void TqocaMainState::InstallContents(const ra::Array_Of_smartCardContent& contents) {
    // The device was written by the flow so far; it is opened again before its objects change.
    if (!OpenDeviceSession()) {
        throw QOException("Impossibile aprire di nuovo il dispositivo: nessuna modifica effettuata");
    }
    const ProgressScope progress(session_);
    ValidateContents(contents);
    bool ds = false;
    bool cns = false;
    ContentPurposes(contents, ds, cns);
    std::vector<std::string> keptDataLabels;
    if (ds != cns) {
        if (!Brings(contents, ra::objectType::PersonalData)) {
            keptDataLabels.push_back(kPersonalDataLabel);
        }
        if (!Brings(contents, ra::objectType::Image)) {
            keptDataLabels.push_back(kLogoLabel);
        }
    }
    ClearTokenObjects(false, IdsNotRenewed(ds, cns), keptDataLabels);

    const auto first =
        std::ranges::find_if(contents, [](const ra::smartCardContent& c) { return PurposeOf(c) == rpDS; });
    if (first != contents.end()) {
        LogIfEnabled("Certificate DS Index: " + std::to_string(first - contents.begin()));
        InstallContent(*first);
    }
    for (auto content = contents.begin(); content != contents.end(); ++content) {
        if (content != first) {
            InstallContent(*content);
        }
    }
}

void TqocaMainState::InstallContent(const ra::smartCardContent& content) {
    const std::optional<TRenewPurpose> purpose = PurposeOf(content);
    if (!purpose) {
        return;
    }
    const TPurposeObjects& objects = PurposeObjects(*purpose);
    TQOSession& device = OpenTokenDevice(session_);
    for (const ra::smartCardObject& object : content.objects) {
        const std::string bytes = object.content ? object.content->Bytes : std::string();
        if (object.objectType == ra::objectType::X509Cert) {
            const X509Ptr certificate = ParseCertificate(object);
            if (!certificate) {
                throw QOException("Certificato " + std::string(objects.Name) + " illeggibile");
            }
            ImportCertificateToToken(*device.PKCS11, certificate.get(), objects.Id, objects.CertificateLabel);
            X509_up_ref(certificate.get());
            LogIfEnabled("Certificate added (" + std::string(objects.Name) +
                         ") : " + SubjectNameEntry(TX509Certificate(X509Ptr(certificate.get())), NID_commonName));
        } else if (object.objectType == ra::objectType::PersonalData) {
            TSmartCardObject::AddSessionObjectString(&device, kPersonalDataLabel, bytes);
        } else if (object.objectType == ra::objectType::Image) {
            TSmartCardObject::AddSessionObjectString(&device, kLogoLabel, bytes);
        }
    }
}

} // namespace qo
