/*
 * Implements the client of the registration port. Each method writes a request named after its
 * operation, adds the parameters in a fixed order, invokes the shared client, and unpacks the
 * answer as a single value, an array, or nothing. Fault type names listed in the table are raised
 * as the matching ra exception types. TBytes parameters go out as binary through one helper. The
 * port marks initSession's answer as secret, and that method wipes the text copy of the token once
 * it has been turned into bytes.
 */
#include "services/registration/quillora_services.h"

#include "common/secure_wipe.h"

namespace qo {

namespace {

// The fault names "MessagingException" and "ParseException" raise the types
// ra::MessagingException2 and ra::ParseException2; the other two names raise the types of the same
// name.
constexpr SoapFaultType kFaultTypes[] = {
    {"wsFaultBean", &RaiseTyped<ra::wsFaultBean>},
    {"WSException", &RaiseTyped<ra::WSException>},
    {"MessagingException", &RaiseTyped<ra::MessagingException2>},
    {"ParseException", &RaiseTyped<ra::ParseException2>},
};

// Only initSession is listed here; every other operation's answer is left unmarked.
constexpr std::string_view kSecretReturns[] = {"initSession"};

// Copies the bytes into the text that TSoapBinary carries. Every TBytes parameter of this port
// goes through this helper.
TSoapBinary Binary(const TBytes& bytes) {
    return TSoapBinary{BytesToString(bytes)};
}

} // namespace

// Its last field lists the operations in kSecretReturns.
const SoapPortDescriptor kQuilloraServicesPort{QOCA_RA_NAMESPACE, "", false, kFaultTypes, kSecretReturns};

IQuilloraServices::IQuilloraServices(std::unique_ptr<SoapClient> client) : client_(std::move(client)) {}

IQuilloraServices::~IQuilloraServices() = default;

namespace {

SoapRequestWriter Request(std::string_view operation) {
    // The writer receives only the namespace of the port descriptor.
    return SoapRequestWriter(kQuilloraServicesPort.Namespace, operation);
}

} // namespace

// The three flags go out as booleans, and the answer is the whole array of dispOTP entries.
ra::Array_Of_dispOTP IQuilloraServices::getOtp(const std::string& username, bool activated, bool allowDisabled,
                                               bool all) {
    auto request = Request("getOtp");
    request.Param("username", username).Param("activated", activated).Param("allowDisabled", allowDisabled);
    request.Param("all", all);
    return client_->Invoke(request).Returns<ra::dispOTP>();
}

// The optional deviceInfo and credentials are passed to Param as they are, whether present or not.
ra::Array_Of_smartCardContent IQuilloraServices::enrollRequestRAO(const std::string& lraid,
                                                                  const std::string& idRequest,
                                                                  const ra::Array_Of_csr& csr,
                                                                  const std::optional<ra::deviceInfo>& deviceInfo,
                                                                  const std::optional<ra::credentials>& credentials) {
    auto request = Request("enrollRequestRAO");
    request.Param("lraid", lraid).Param("idRequest", idRequest).Param("csr", csr).Param("deviceInfo", deviceInfo);
    request.Param("credentials", credentials);
    // Each returned smartCardContent becomes one element of the answer array.
    return client_->Invoke(request).Returns<ra::smartCardContent>();
}

ra::Array_Of_smartCardContent IQuilloraServices::renewSmartCardCerts(const std::string& lraid,
                                                                     const ra::Array_Of_csr& csr,
                                                                     const std::string& deviceCode) {
    auto request = Request("renewSmartCardCerts");
    request.Param("lraid", lraid).Param("csr", csr).Param("deviceCode", deviceCode);
    return client_->Invoke(request).Returns<ra::smartCardContent>();
}

ra::Array_Of_dispRemota IQuilloraServices::getDispositiviFirmaRemota(const std::string& username) {
    auto request = Request("getDispositiviFirmaRemota");
    request.Param("username", username);
    return client_->Invoke(request).Returns<ra::dispRemota>();
}

// The request carries no parameters, and the answer is read as text.
std::string IQuilloraServices::requestSession() {
    return client_->Invoke(Request("requestSession")).Return<std::string>();
}

ra::Array_Of_requestHolder IQuilloraServices::getRequestHolder(const std::string& lraid, const std::string& cognome,
                                                               const std::string& nome,
                                                               const std::string& codiceFiscale,
                                                               const std::string& And_Or) {
    auto request = Request("getRequestHolder");
    request.Param("lraid", lraid).Param("cognome", cognome).Param("nome", nome);
    request.Param("codiceFiscale", codiceFiscale).Param("And_Or", And_Or);
    return client_->Invoke(request).Returns<ra::requestHolder>();
}

// The answer carries no value, so the method returns as soon as Invoke does.
void IQuilloraServices::finalizeRenew(const std::string& lraid, const std::string& deviceCode) {
    auto request = Request("finalizeRenew");
    request.Param("lraid", lraid).Param("deviceCode", deviceCode);
    client_->Invoke(request);
}

// The token goes out as binary through Binary.
void IQuilloraServices::finalizeRenewSelf(const TBytes& authenticationToken) {
    auto request = Request("finalizeRenewSelf");
    request.Param("authenticationToken", Binary(authenticationToken));
    client_->Invoke(request);
}

void IQuilloraServices::finalizeEnrollRAO(const std::string& idRequest, const std::optional<ra::deviceInfo>& deviceInfo,
                                          const std::string& lraId) {
    auto request = Request("finalizeEnrollRAO");
    request.Param("idRequest", idRequest).Param("deviceInfo", deviceInfo).Param("lraId", lraId);
    client_->Invoke(request);
}

// The returned token is copied into bytes and its text copy is wiped, so only the returned bytes
// still hold it.
TBytes IQuilloraServices::initSession(const TBytes& signedChallenge) {
    auto request = Request("initSession");
    request.Param("signedChallenge", Binary(signedChallenge));
    TSoapBinary token = client_->Invoke(request).Return<TSoapBinary>();
    TBytes bytes = StringToBytes(token.Bytes);
    WipeString(token.Bytes);
    return bytes;
}

ra::Array_Of_smartCardContent IQuilloraServices::enrollCerts(const TBytes& authenticationToken,
                                                             const ra::Array_Of_csr& csr) {
    auto request = Request("enrollCerts");
    request.Param("authenticationToken", Binary(authenticationToken)).Param("csr", csr);
    return client_->Invoke(request).Returns<ra::smartCardContent>();
}

// The answer may carry no holder, so it comes back as an optional.
std::optional<ra::deviceHolder>
IQuilloraServices::getRenewApprovedDeviceListByOwner(const std::string& lraid,
                                                     const std::optional<ra::titolare>& titolare,
                                                     const std::string& deviceCode, int expiryPeriod) {
    auto request = Request("getRenewApprovedDeviceListByOwner");
    request.Param("lraid", lraid).Param("titolare", titolare).Param("deviceCode", deviceCode);
    request.Param("expiryPeriod", expiryPeriod);
    return client_->Invoke(request).Return<std::optional<ra::deviceHolder>>();
}

// idOtp goes out as an integer, alongside the two text parameters.
void IQuilloraServices::sendOtpSms(const std::string& lraid, int idOtp, const std::string& operazione) {
    auto request = Request("sendOtpSms");
    request.Param("lraid", lraid).Param("idOtp", idOtp).Param("operazione", operazione);
    client_->Invoke(request);
}

// The token goes out as binary, and the answer is read as an array of strings.
ra::Array_Of_string IQuilloraServices::getCertificateRenew(const TBytes& authenticationToken) {
    auto request = Request("getCertificateRenew");
    request.Param("authenticationToken", Binary(authenticationToken));
    return client_->Invoke(request).Returns<std::string>();
}

} // namespace qo
