/*
 * Carries out the archive port's three SOAP operations, turns a received result code into its
 * enumeration, and gives the service's archiving and login memory. Each port method builds a
 * request on kDVWebServiceSoapPort named after the operation, sends it through the owned
 * SoapClient and reads the named result member from the answer. Archive keeps a
 * TformQOServiceDossivaState on its stack for the session and hands it to the UI port, which
 * drives the window. StoredPassword and RememberLogin share the "UserName" and "UserPassword" keys
 * with the services store and the keyring.
 */
#include "services/archive/dossiva_service.h"

#include "common/program_log.h"
#include "common/qo_exception.h"
#include "common/secure_wipe.h"
#include "common/stored_data_codec.h"
#include "common/text_utils.h"
#include "core/messages/ui_port.h"
#include "core/session/session.h"
#include "services/archive/dossiva_form_state.h"
#include "services/archive/secret_store.h"

namespace qo {

namespace {

// Keys in the service's store; the password key is also looked up among the session's parameters.
constexpr std::string_view kUserNameKey = "UserName";
constexpr std::string_view kUserPasswordKey = "UserPassword";

// Elements whose content the transport logs by size instead of by value.
constexpr std::string_view kSizeOnlyElements[] = {"DocumentoImage"};

} // namespace

const SoapPortDescriptor kDVWebServiceSoapPort{.Namespace = "DossivaWeb",
                                               .Action = "DossivaWeb/",
                                               .ActionAddsOperation = true,
                                               .FaultTypes = {},
                                               .SecretReturnOperations = {},
                                               .QualifiedMembers = true,
                                               .SizeOnlyElements = kSizeOnlyElements};

DVWebServiceSoap::DVWebServiceSoap(std::unique_ptr<SoapClient> client) : client_(std::move(client)) {}

DVWebServiceSoap::~DVWebServiceSoap() = default;

dv::DVServiceResult DVWebServiceSoap::CredentialCheck(const dv::DVWEbAccessCredential& Credential) {
    SoapRequestWriter request(kDVWebServiceSoapPort, "CredentialCheck");
    request.Param("Credential", Credential);
    // Member reads the result by local name and raises QOException when it is missing, as
    // dossiva_service.h states.
    return client_->Invoke(request).Member<dv::DVServiceResult>("CredentialCheckResult");
}

dv::DVServiceResult DVWebServiceSoap::DocumentWriter(const dv::DVWEbAccessCredential& Credential,
                                                     const dv::DVDocumentWriter& Document) {
    SoapRequestWriter request(kDVWebServiceSoapPort, "DocumentWriter");
    request.Param("Credential", Credential).Param("Document", Document);
    return client_->Invoke(request).Member<dv::DVServiceResult>("DocumentWriterResult");
}

std::vector<dv::DVRowProfileData> DVWebServiceSoap::ProfilesReader(const dv::DVWEbAccessCredential& Credential) {
    SoapRequestWriter request(kDVWebServiceSoapPort, "ProfilesReader");
    request.Param("Credential", Credential);
    // kWrapped reads the array from its wrapper element, one DVRowProfileData item per profile; an
    // absent array is accepted rather than raised.
    return client_->Invoke(request).Member<std::vector<dv::DVRowProfileData>>("ProfilesReaderResult", dv::kWrapped);
}

namespace dv {

// A linear search of the name table after trimming, so " Succesful " gives Succesful, while
// "Success", "succesful" or an empty code give nothing.
std::optional<ResultCodeEnum> DVServiceResult::Code() const {
    const std::string_view code = Trim(ResultCode);
    const auto& names = EnumNameTable<ResultCodeEnum>::Names;
    for (std::size_t i = 0; i < std::size(names); ++i) {
        if (names[i] == code) {
            // The cast holds only while Names lists the members in their declaration order.
            return static_cast<ResultCodeEnum>(i);
        }
    }
    return std::nullopt;
}

} // namespace dv

// Registers the class under its own name with the content-management base and a factory for new
// instances.
constinit const ServiceClass TQOServiceDossiva::ClassInfo{"TQOServiceDossiva", &TQOContentManagementService::ClassInfo,
                                                          &CreateService<TQOServiceDossiva>};

bool TQOServiceDossiva::Archive(const std::string& fileName,
                                const std::vector<std::pair<std::string, std::string>>* params) {
    const TSessionOrTemporary session(Session());
    // Declared after the session, the form is destroyed first, so the session it borrows outlives
    // it; its destructor wipes the password.
    TformQOServiceDossivaState form(*this, *session);
    form.FileName = fileName;
    if (params) {
        form.Params = *params;
    }
    IUiPort* port = GetUiPort();
    // Without a user interface no window can run, so the call is logged and the document is
    // reported as not archived.
    if (!port) {
        LogNoUiPort("TformQOServiceDossiva");
        return false;
    }
    // Only the modal result mrOk counts as success; any other result, such as a cancelled window,
    // gives false.
    return port->ShowArchiveForm({&*session, nullptr, &form}) == mrOk;
}

std::string TQOServiceDossiva::StoredUserName() const {
    return ReadValue(kUserNameKey);
}

std::string TQOServiceDossiva::StoredPassword(const std::string& userName) const {
    // The session parameter wins over both stores; its encoded copy is wiped once decoded.
    if (std::optional<std::string> param = ReadParamValue(kUserPasswordKey)) {
        std::string password = DecodeStoredPassword(*param, true);
        WipeString(*param);
        return password;
    }
    // The keyring is keyed by login name, so with an empty name it is skipped and only the store's
    // older value can answer.
    if (!userName.empty()) {
        try {
            if (std::optional<std::string> secret = GetSecretStore().LookupSecret(Name(), userName)) {
                return std::move(*secret);
            }
        } catch (const QOException& e) {
            // The store's older form may still hold it; the line says why the keyring was passed over.
            WriteLogLine("TQOServiceDossiva: " + std::string(e.what()));
        }
    }
    std::string stored = ReadStoreValue(kUserPasswordKey);
    // Nothing remembered anywhere gives an empty password rather than an error.
    if (stored.empty()) {
        return {};
    }
    std::string password = DecodeStoredPassword(stored, true);
    WipeString(stored);
    return password;
}

// The name is written first, so it is kept even when the keyring refuses the password.
void TQOServiceDossiva::RememberLogin(const std::string& userName, const std::string& password) const {
    WriteValue(kUserNameKey, userName);
    try {
        GetSecretStore().StoreSecret(Name(), userName, password);
    } catch (const QOException& e) {
        // The login goes on without it; the line says why, never what.
        WriteLogLine("TQOServiceDossiva: the password of \"" + userName + "\" is not remembered: " + e.what());
        // Returning here leaves any older "UserPassword" in the store, so a later StoredPassword
        // can still find it.
        return;
    }
    // Only once the keyring holds the password is the store's copy removed, so at least one of the
    // two stays readable.
    ClearStoreValue(kUserPasswordKey);
}

} // namespace qo
