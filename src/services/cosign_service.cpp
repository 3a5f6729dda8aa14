/*
 * Implements the co-sign remote signature service over SOAP. RemoteSignature wraps a client for
 * the signPKCS1 and getCertificates operations. TQOServiceCoSign builds credentials, opens a new
 * port for each call, and turns the answers into certificates or a signature. Each operation first
 * asks for credentials and stops when they are incomplete. The SOAP copy of the credentials is
 * wiped on every exit from the try block. Faults named "fault" or "RemoteSignatureException"
 * become typed exceptions; those, like every other std::exception caught there, are shown to the
 * user and end in false.
 */
#include "services/cosign_service.h"

#include "common/certificate_helpers.h"
#include "common/qo_exception.h"
#include "common/scope_exit.h"
#include "common/secure_wipe.h"
#include "core/messages/message_layer.h"
#include "core/session/session.h"
#include "core/settings/setting_options.h"
#include "core/texts/message_texts.h"
#include "devices/certificate_store.h"

namespace qo {

constinit const ServiceClass TQOServiceCoSign::ClassInfo{"TQOServiceCoSign", &TQOHSMSignService::ClassInfo,
                                                         &CreateService<TQOServiceCoSign>};

namespace {

// Each handler throws and never returns; the fault's detail node is not read.
constexpr SoapFaultType kFaultTypes[] = {
    {"fault",
     [](const SoapFault& fault, const pugi::xml_node&) {
         throw cosign::fault(fault);
     }},
    {"RemoteSignatureException",
     [](const SoapFault& fault, const pugi::xml_node&) {
         throw cosign::RemoteSignatureException(fault);
     }},
};

SoapRequestWriter Request(std::string_view operation) {
    return SoapRequestWriter(kRemoteSignaturePort, operation);
}

// One DER certificate, the whole item and nothing after it.
TX509Certificate DerCertificate(const std::string& der) {
    X509Ptr certificate = ParseDerCertificate(der);
    // A failed parse raises, which ends the whole certificate load in LoadCertificates.
    if (!certificate) {
        throw QOException("il certificato ricevuto non è un certificato X.509 in formato DER");
    }
    return TX509Certificate(std::move(certificate));
}

} // namespace

// Shared by every co-sign client, both through Request and through CreateHTTPRIO.
const SoapPortDescriptor kRemoteSignaturePort{QOCA_COSIGN_NAMESPACE, "", false, kFaultTypes, {}};

RemoteSignature::RemoteSignature(std::unique_ptr<SoapClient> client) : client_(std::move(client)) {}

RemoteSignature::~RemoteSignature() = default;

// The digest and the DER certificate go out as binary parameters. The result is the raw bytes of
// the returned signature.
std::string RemoteSignature::signPKCS1(const cosign::RemoteSignatureCredentials& cred, const std::string& digest,
                                       const std::string& digestType, const std::string& X509certificate) {
    auto request = Request("signPKCS1");
    request.Param("cred", cred).Param("digest", TSoapBinary{digest}).Param("digestType", digestType);
    request.Param("X509certificate", TSoapBinary{X509certificate});
    return client_->Invoke(request).Return<TSoapBinary>().Bytes;
}

cosign::Array_Of_base64Binary RemoteSignature::getCertificates(const cosign::RemoteSignatureCredentials& cred) {
    auto request = Request("getCertificates");
    request.Param("cred", cred);
    // Returns<TSoapBinary> gives every returned item, one DER certificate each.
    return client_->Invoke(request).Returns<TSoapBinary>();
}

void WipeCoSignCredentials(cosign::RemoteSignatureCredentials& credentials) {
    // Only fields that hold a value are wiped; absent ones are skipped.
    for (std::optional<std::string>* secret : {&credentials.extAuth, &credentials.password, &credentials.userid}) {
        if (*secret) {
            WipeString(**secret);
        }
    }
}

cosign::RemoteSignatureCredentials TQOServiceCoSign::MakeCredentials() const {
    // Every call makes a new SOAP structure holding copies of the user, password and OTP, so each
    // caller wipes its own result.
    const TQOHSMCredentials credentials = GetCredentials();
    cosign::RemoteSignatureCredentials soap;
    soap.userid = credentials.User;
    soap.password = credentials.Password;
    soap.extAuth = credentials.Otp;
    return soap;
}

std::unique_ptr<RemoteSignature> TQOServiceCoSign::GetRemoteSignaturePort() {
    return std::make_unique<RemoteSignature>(CreateHTTPRIO(kRemoteSignaturePort));
}

std::string TQOServiceCoSign::HashAlgorithmName(int hashKind) {
    // Only hash kind 0 has a name. For example, kind 0 sends "SHA256", while kind 1 sends an empty
    // digestType.
    return hashKind == 0 ? "SHA256" : "";
}

bool TQOServiceCoSign::LoadCertificates(TQOMemoryCertificateStore& store) {
    // The store is emptied first. A cancelled load leaves it empty, and a failed one keeps only
    // the certificates added before the failure.
    store.Clear();
    if (CredentialsIncomplete(RequestCredentials())) {
        return false;
    }
    bool loaded = false;
    try {
        cosign::RemoteSignatureCredentials credentials = MakeCredentials();
        // The wipe runs on the normal path and also when getCertificates or DerCertificate throws.
        const ScopeExit wipe([&credentials] { WipeCoSignCredentials(credentials); });
        for (const TSoapBinary& item : GetRemoteSignaturePort()->getCertificates(credentials)) {
            store.Add(DerCertificate(item.Bytes), false);
        }
        loaded = true;
    } catch (const std::exception& error) {
        ShowRemoteFailure(error);
    }
    // Reached after a remote failure too, so the certificates count as loaded even then. An
    // incomplete credential request returns before this line, and the return value tells whether
    // every item was read.
    SetCertificatesLoaded(true);
    return loaded;
}

// On success the method replaces signature. Otherwise it leaves signature untouched and shows
// either the cancellation message or the remote failure.
bool TQOServiceCoSign::Sign(const std::string& hash, std::string& signature) {
    if (CredentialsIncomplete(RequestCredentials())) {
        ShowErrorByCode(Session(), kSignatureCancelledCode, "");
        return false;
    }
    try {
        if (Certificate().IsEmpty()) {
            throw QOException("nessun certificato di firma è stato scelto per il servizio");
        }
        const TBytes der = Certificate().SaveToDer();
        // Without a session the hash kind is 0, so SHA256 is asked for.
        const int hashKind = Session() ? Session()->GetSettingOptions().GetSIGNATURE_HASH_ALGORITHM() : 0;
        cosign::RemoteSignatureCredentials credentials = MakeCredentials();
        const ScopeExit wipe([&credentials] { WipeCoSignCredentials(credentials); });
        std::string received =
            GetRemoteSignaturePort()->signPKCS1(credentials, hash, HashAlgorithmName(hashKind), BytesToString(der));
        // An empty answer is treated as a failure, so an empty signature is never returned as
        // success.
        if (received.empty()) {
            throw QOException("il servizio non ha restituito alcuna firma");
        }
        signature = std::move(received);
        return true;
    } catch (const std::exception& error) {
        ShowRemoteFailure(error);
        return false;
    }
}

} // namespace qo
