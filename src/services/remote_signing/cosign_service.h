#pragma once

#include "services/remote_signing/hsm_services.h"
#include "services/transport/soap_client.h"
#include "services/transport/soap_fault.h"
#include "services/transport/soap_port.h"
#include "services/transport/soap_xml.h"

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace qo {

// The types of the co-sign provider's port that this program uses. Members the program leaves unset go as
// nil elements, as the provider's schema declares them.
namespace cosign {

struct ClientCertificateAuth {
    std::optional<TSoapBinary> certificate;
    std::optional<TSoapBinary> signature;
    std::optional<TSoapBinary> timestamp;
    static constexpr auto SoapFields() {
        return std::tuple{SoapNillableField("certificate", &ClientCertificateAuth::certificate),
                          SoapNillableField("signature", &ClientCertificateAuth::signature),
                          SoapNillableField("timestamp", &ClientCertificateAuth::timestamp)};
    }
};

// userid and password, and the one-time password in extAuth.
struct RemoteSignatureCredentials {
    std::optional<ClientCertificateAuth> clientCertificateAuth;
    std::optional<std::string> extAuth;
    std::optional<std::string> password;
    std::optional<std::string> userid;
    static constexpr auto SoapFields() {
        return std::tuple{
            SoapNillableField("clientCertificateAuth", &RemoteSignatureCredentials::clientCertificateAuth),
            SoapNillableField("extAuth", &RemoteSignatureCredentials::extAuth),
            SoapNillableField("password", &RemoteSignatureCredentials::password),
            SoapNillableField("userid", &RemoteSignatureCredentials::userid)};
    }
};

// The port's faults; their text is the fault string.
class RemoteSignatureException : public SoapFault {
public:
    explicit RemoteSignatureException(const SoapFault& fault) : SoapFault(fault) {}
};

class fault : public RemoteSignatureException {
public:
    using RemoteSignatureException::RemoteSignatureException;
};

// One DER certificate per item.
using Array_Of_base64Binary = std::vector<TSoapBinary>;

} // namespace cosign

// The co-sign provider's port: its namespace (a build value), an empty SOAPAction, its two fault types.
extern const SoapPortDescriptor kRemoteSignaturePort;

// The co-sign provider's port type, one SOAP client per object, with the two operations the program calls.
// Faults raise SoapFault or the port's typed faults; transport failures SoapTransportError.
class RemoteSignature {
public:
    explicit RemoteSignature(std::unique_ptr<SoapClient> client);
    ~RemoteSignature();
    RemoteSignature(const RemoteSignature&) = delete;
    RemoteSignature& operator=(const RemoteSignature&) = delete;

    SoapClient& Client() { return *client_; }

    // The raw signature of the digest by the key of the certificate (DER), digestType naming the hash.
    std::string signPKCS1(const cosign::RemoteSignatureCredentials& cred, const std::string& digest,
                          const std::string& digestType, const std::string& X509certificate);
    cosign::Array_Of_base64Binary getCertificates(const cosign::RemoteSignatureCredentials& cred);

private:
    std::unique_ptr<SoapClient> client_;
};

// The co-sign remote signature service ("it.ferrovent.cosign", "com.orvanta.ca.cosign"): the provider holds
// the user's keys; the user's password and one-time password go with every call.
class TQOServiceCoSign : public TQOHSMSignService {
public:
    using TQOHSMSignService::TQOHSMSignService;
    static const ServiceClass ClassInfo;
    const ServiceClass& Class() const override { return ClassInfo; }

    bool LoadCertificates(TQOMemoryCertificateStore& store) override;
    bool Sign(const std::string& hash, std::string& signature) override;

    // The request credentials of these (complete) ones; the caller wipes them (WipeCoSignCredentials).
    static cosign::RemoteSignatureCredentials MakeCredentials(const TQOHSMCredentials& credentials);
    std::unique_ptr<RemoteSignature> GetRemoteSignaturePort();
    // "SHA256" for the settings' signature hash kind 0, empty for any other.
    static std::string HashAlgorithmName(int hashKind);
};

void WipeCoSignCredentials(cosign::RemoteSignatureCredentials& credentials);

} // namespace qo
