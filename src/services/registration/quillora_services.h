#pragma once

#include "common/byte_array.h"
#include "services/registration/quillora_services_types.h"
#include "services/transport/soap_client.h"
#include "services/transport/soap_port.h"

#include <memory>
#include <optional>
#include <string>

namespace qo {

// The registration service's port: its namespace (a build value), an empty SOAPAction, its four fault types,
// and initSession's answer, the access token, as a secret of the logs.
extern const SoapPortDescriptor kQuilloraServicesPort;

// The port type of the certification authority's registration service, one SOAP client per object: each
// call is one document-style request whose parameters are written in signature order. A top-level string
// or token is always written (empty: an empty element); an absent object parameter and an empty request
// list write nothing. Faults raise SoapFault or the port's typed faults; transport failures
// SoapTransportError.
class IQuilloraServices {
public:
    explicit IQuilloraServices(std::unique_ptr<SoapClient> client);
    ~IQuilloraServices();
    IQuilloraServices(const IQuilloraServices&) = delete;
    IQuilloraServices& operator=(const IQuilloraServices&) = delete;

    SoapClient& Client() { return *client_; }

    ra::Array_Of_dispOTP getOtp(const std::string& username, bool activated, bool allowDisabled, bool all);
    ra::Array_Of_smartCardContent enrollRequestRAO(const std::string& lraid, const std::string& idRequest,
                                                   const ra::Array_Of_csr& csr,
                                                   const std::optional<ra::deviceInfo>& deviceInfo,
                                                   const std::optional<ra::credentials>& credentials);
    ra::Array_Of_smartCardContent renewSmartCardCerts(const std::string& lraid, const ra::Array_Of_csr& csr,
                                                      const std::string& deviceCode);
    ra::Array_Of_dispRemota getDispositiviFirmaRemota(const std::string& username);
    std::string requestSession();
    ra::Array_Of_requestHolder getRequestHolder(const std::string& lraid, const std::string& cognome,
                                                const std::string& nome, const std::string& codiceFiscale,
                                                const std::string& And_Or);
    void finalizeRenew(const std::string& lraid, const std::string& deviceCode);
    void finalizeRenewSelf(const TBytes& authenticationToken);
    void finalizeEnrollRAO(const std::string& idRequest, const std::optional<ra::deviceInfo>& deviceInfo,
                           const std::string& lraId);
    TBytes initSession(const TBytes& signedChallenge);
    ra::Array_Of_smartCardContent enrollCerts(const TBytes& authenticationToken, const ra::Array_Of_csr& csr);
    std::optional<ra::deviceHolder> getRenewApprovedDeviceListByOwner(const std::string& lraid,
                                                                      const std::optional<ra::titolare>& titolare,
                                                                      const std::string& deviceCode, int expiryPeriod);
    void sendOtpSms(const std::string& lraid, int idOtp, const std::string& operazione);
    ra::Array_Of_string getCertificateRenew(const TBytes& authenticationToken);

private:
    std::unique_ptr<SoapClient> client_;
};

} // namespace qo
