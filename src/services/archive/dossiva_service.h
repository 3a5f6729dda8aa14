#pragma once

#include "services/archive/dossiva_service_types.h"
#include "services/remote_signing/hsm_services.h"
#include "services/transport/soap_client.h"
#include "services/transport/soap_port.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qo {

// The archive service's port: namespace "DossivaWeb", SOAPAction "DossivaWeb/<operation>", parameters and
// their members qualified in the namespace, and the document's bytes ("DocumentoImage") logged by their size.
extern const SoapPortDescriptor kDVWebServiceSoapPort;

// The port type of the document-archive service, one SOAP client per object. The program calls three of its
// operations; IsOnLine, GetDate, ServerRelease and TestBytes have no caller and are not modelled. Answers
// are read by local name from "<operation>Response"/"<operation>Result"; a missing result raises
// QOException, except the profiles' array, which a service leaves out when it is null. Faults raise
// SoapFault; transport failures SoapTransportError.
class DVWebServiceSoap {
public:
    explicit DVWebServiceSoap(std::unique_ptr<SoapClient> client);
    ~DVWebServiceSoap();
    DVWebServiceSoap(const DVWebServiceSoap&) = delete;
    DVWebServiceSoap& operator=(const DVWebServiceSoap&) = delete;

    SoapClient& Client() { return *client_; }

    dv::DVServiceResult CredentialCheck(const dv::DVWEbAccessCredential& Credential);
    dv::DVServiceResult DocumentWriter(const dv::DVWEbAccessCredential& Credential,
                                       const dv::DVDocumentWriter& Document);
    std::vector<dv::DVRowProfileData> ProfilesReader(const dv::DVWEbAccessCredential& Credential);

private:
    std::unique_ptr<SoapClient> client_;
};

// The document-archive service: archives a signed file through its window, after a login by centre, desk and
// password. The login name is kept in the service's "UserName"; a password the user asks to remember goes
// into the login keyring (secret_store.h), never into the services store.
class TQOServiceDossiva : public TQOContentManagementService {
public:
    using TQOContentManagementService::TQOContentManagementService;
    static const ServiceClass ClassInfo;
    const ServiceClass& Class() const override { return ClassInfo; }

    // Shows the archive window for the file, prefilled from the parameters (names in any letter case; none
    // may be given). True only when the service accepted the document.
    bool Archive(const std::string& fileName, const std::vector<std::pair<std::string, std::string>>* params) override;

    // The remembered login name.
    std::string StoredUserName() const;
    // The password to prefill for that login: the session parameter, else the keyring's entry, else the
    // store's "UserPassword" of older versions (stored-password form, untagged text counting as scrambled).
    // A keyring that cannot be read is logged and passed over.
    std::string StoredPassword(const std::string& userName) const;
    // Remembers the login as the user typed it (the window does so before the service checks it): the name in
    // the store, the password in the keyring, and then no "UserPassword" left in the store. Without a keyring the
    // password is not remembered, with a log line; the login goes on.
    void RememberLogin(const std::string& userName, const std::string& password) const;
};

} // namespace qo
