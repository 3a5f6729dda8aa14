/*
 * Implements the co-sign remote signature service on top of the generic HSM flow. RemoteSignature
 * wraps one SOAP client and exposes the two port operations. TQOServiceCoSign turns the user's
 * credentials into the port's credential record, calls the port, and wipes the record afterwards.
 * LoadCertificates and Sign hand their work as callbacks to LoadCertificatesRemotely and
 * SignRemotely, which supply the credentials, and each callback opens a fresh port.
 */
#include "services/remote_signing/cosign_service.h"

#include "common/certificate_helpers.h"
#include "common/qo_exception.h"
#include "common/scope_exit.h"
#include "common/secure_wipe.h"
#include "core/session/session.h"
#include "core/settings/setting_options.h"
#include "devices/cards/certificate_store.h"

namespace qo {

constinit const ServiceClass TQOServiceCoSign::ClassInfo{"TQOServiceCoSign", &TQOHSMSignService::ClassInfo,
                                                         &CreateService<TQOServiceCoSign>};

namespace {

// Maps the port's fault names to the raisers of its typed exceptions.
constexpr SoapFaultType kFaultTypes[] = {
    {"fault", &RaiseTyped<cosign::fault>},
    {"RemoteSignatureException", &RaiseTyped<cosign::RemoteSignatureException>},
};

SoapRequestWriter Request(std::string_view operation) {
    return SoapRequestWriter(kRemoteSignaturePort, operation);
}

// One DER certificate, the whole item and nothing after it.
TX509Certificate DerCertificate(const std::string& der) {
    X509Ptr certificate = ParseDerCertificate(der);
    if (!certificate) {
        // Any item that does not parse stops the loading loop, and the certificates added before
        // it stay in the store.
        throw QOException("il certificato ricevuto non è un certificato X.509 in formato DER");
    }
    return TX509Certificate(std::move(certificate));
}

} // namespace

const SoapPortDescriptor kRemoteSignaturePort{QOCA_COSIGN_NAMESPACE, "", false, kFaultTypes, {}};

RemoteSignature::RemoteSignature(std::unique_ptr<SoapClient> client) : client_(std::move(client)) {}

RemoteSignature::~RemoteSignature() = default;

std::string RemoteSignature::signPKCS1(const cosign::RemoteSignatureCredentials& cred, const std::string& digest,
                                       const std::string& digestType, const std::string& X509certificate) {
    auto request = Request("signPKCS1");
    // The digest and the certificate go as binary parameters. The return is read as binary and its
    // raw bytes are returned.
    request.Param("cred", cred).Param("digest", TSoapBinary{digest}).Param("digestType", digestType);
    request.Param("X509certificate", TSoapBinary{X509certificate});
    return client_->Invoke(request).Return<TSoapBinary>().Bytes;
}

cosign::Array_Of_base64Binary RemoteSignature::getCertificates(const cosign::RemoteSignatureCredentials& cred) {
    auto request = Request("getCertificates");
    request.Param("cred", cred);
    return client_->Invoke(request).Returns<TSoapBinary>();
}

void WipeCoSignCredentials(cosign::RemoteSignatureCredentials& credentials) {
    // Only the three string members are wiped, and each only when it is set.
    for (std::optional<std::string>* secret : {&credentials.extAuth, &credentials.password, &credentials.userid}) {
        if (*secret) {
            WipeString(**secret);
        }
    }
}

cosign::RemoteSignatureCredentials TQOServiceCoSign::MakeCredentials(const TQOHSMCredentials& credentials) {
    cosign::RemoteSignatureCredentials soap;
    soap.userid = credentials.User;
    soap.password = credentials.Password;
    // These are copies, and they are what WipeCoSignCredentials later clears; the caller's const
    // TQOHSMCredentials are left untouched.
    soap.extAuth = credentials.Otp;
    return soap;
}

std::unique_ptr<RemoteSignature> TQOServiceCoSign::GetRemoteSignaturePort() {
    return std::make_unique<RemoteSignature>(CreateHTTPRIO(kRemoteSignaturePort));
}

std::string TQOServiceCoSign::HashAlgorithmName(int hashKind) {
    // Any other kind gives an empty digestType, which is passed on as it is.
    return hashKind == 0 ? "SHA256" : "";
}

bool TQOServiceCoSign::LoadCertificates(TQOMemoryCertificateStore& store) {
    return LoadCertificatesRemotely(store, [this, &store](const TQOHSMCredentials& credentials) {
        cosign::RemoteSignatureCredentials soap = MakeCredentials(credentials);
        // The wipe runs on every exit, including a SOAP fault or a certificate that fails to
        // parse.
        const ScopeExit wipe([&soap] { WipeCoSignCredentials(soap); });
        // A new port, and so a new SOAP client, serves this one call.
        for (const TSoapBinary& item : GetRemoteSignaturePort()->getCertificates(soap)) {
            store.Add(DerCertificate(item.Bytes), false);
        }
    });
}

bool TQOServiceCoSign::Sign(const std::string& hash, std::string& signature) {
    return SignRemotely(signature, [this, &hash](const TQOHSMCredentials& credentials) {
        // Checked before any request, so a missing certificate never reaches the provider.
        if (Certificate().IsEmpty()) {
            throw QOException(kNoSigningCertificateText);
        }
        // Without a session the kind defaults to 0, so the digest is named SHA256.
        const int hashKind = Session() ? Session()->GetSettingOptions().GetSIGNATURE_HASH_ALGORITHM() : 0;
        cosign::RemoteSignatureCredentials soap = MakeCredentials(credentials);
        const ScopeExit wipe([&soap] { WipeCoSignCredentials(soap); });
        return GetRemoteSignaturePort()->signPKCS1(soap, hash, HashAlgorithmName(hashKind),
                                                   BytesToString(Certificate().SaveToDer()));
    });
}

} // namespace qo
