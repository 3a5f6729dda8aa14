/*
 * Builds the SOAP clients of a web service and supplies the callbacks they run on each call:
 * envelope rewriting and masked logging around each exchange, and the authentication step before
 * each POST. CreateHTTPRIO wires the callbacks with a shared pointer to the service, so the
 * service stays alive while any client exists. WebNodeBeforePost then chooses the credentials from
 * the authentication kind read at that moment.
 */
#include "services/registry/web_service.h"

#include "common/installation_values.h"
#include "common/program_log.h"
#include "common/qo_exception.h"
#include "common/secure_wipe.h"
#include "services/transport/http_authorization.h"
#include "services/transport/http_rio.h"
#include "services/transport/service_text.h"
#include "services/transport/soap_log_mask.h"

namespace qo {

namespace {

std::string RequiredInstallationValue(std::string_view name) {
    std::optional<std::string> value = ReadInstallationValue(name);
    // An empty value counts as missing, so the embedded credentials fail with a QOException
    // instead of sending an empty user or password.
    if (!value || value->empty()) {
        throw QOException("The embedded authentication is not configured: the installation value \"" +
                          std::string(name) + "\" is missing");
    }
    return std::move(*value);
}

} // namespace

std::unique_ptr<SoapClient> TQOWebService::CreateHTTPRIO(const SoapPortDescriptor& port, const std::string& url) {
    std::unique_ptr<SoapClient> client = GetHTTPRIO(Session(), url.empty() ? Url() : url, port);
    // The pointers follow the order of kServiceTimeoutKeys. A stored value replaces the client's
    // default only when ParseServiceTimeout accepts it.
    int* timeouts[] = {&client->ConnectTimeout, &client->SendTimeout, &client->ReceiveTimeout};
    for (std::size_t i = 0; i < std::size(kServiceTimeoutKeys); ++i) {
        if (const std::optional<int> value = ParseServiceTimeout(ReadValue(kServiceTimeoutKeys[i]))) {
            *timeouts[i] = *value;
        }
    }
    // The client keeps its service alive for as long as it may call back.
    const auto self = std::static_pointer_cast<TQOWebService>(shared_from_this());
    // port is captured by reference, so it must outlive the client; the namespace-scope
    // kRemoteSignaturePort does.
    client->OnBeforeExecute = [self, &port](std::string_view operation, std::string& envelope) {
        self->BeforeExecute(operation, envelope, port);
    };
    client->OnAfterExecute = [self, &port](std::string_view operation, const std::string& response) {
        self->AfterExecute(operation, response, port);
    };
    // The POST hook is set from the authentication kind at creation time, so a client made while
    // the kind is atNone never sends credentials.
    if (GetAuthenticationType() != atNone) {
        client->OnBeforePost = [self](TSoapHttpRequest& request) {
            self->WebNodeBeforePost(request);
        };
    }
    RIOCreated(*client);
    return client;
}

void TQOWebService::BeforeExecute(std::string_view operation, std::string& request, const SoapPortDescriptor& port) {
    // The subclass hook runs first, so the log shows the envelope that is actually sent.
    DoBeforeExecute(operation, request);
    if (IsLogActive()) {
        WriteLogLine("TQOWebService.BeforeExecute " + Id() + ": MethodName=" + std::string(operation) + " , Request=" +
                     CutOutsideText(MaskSoapSecrets(request, false, port.SizeOnlyElements), kServiceMessageLogLimit));
    }
}

void TQOWebService::AfterExecute(std::string_view operation, const std::string& response,
                                 const SoapPortDescriptor& port) {
    DoAfterExecute(operation, response);
    if (IsLogActive()) {
        // Besides the port's size-only elements, the whole return is masked when the port marks
        // this operation's result as secret.
        WriteLogLine("TQOWebService.AfterExecute " + Id() + ": MethodName=" + std::string(operation) + " , Response=" +
                     CutOutsideText(MaskSoapSecrets(response, port.ReturnIsSecret(operation), port.SizeOnlyElements),
                                    kServiceMessageLogLimit));
    }
}

void TQOWebService::WebNodeBeforePost(TSoapHttpRequest& request) {
    const TAuthenticationType authentication = GetAuthenticationType();
    WriteLog("TQOWebService.WebNodeBeforePost: Authentication=" + std::string(EnumToName(authentication)));
    switch (authentication) {
    case atBasicEmbed: {
        // Both values come from the installation, not from the service. The password copy is wiped
        // once the header string is built.
        std::string user = RequiredInstallationValue(kInstallationEmbeddedAuthenticationUser);
        std::string password = RequiredInstallationValue(kInstallationEmbeddedAuthenticationPassword);
        request.Headers().Add("Authorization", MakeBasicAuthorization(user, password, true, false));
        WipeString(password);
        break;
    }
    case atBasic: {
        std::string password = GetPassword();
        request.Headers().Add("Authorization", MakeBasicAuthorization(GetUsername(), password, true, false));
        WipeString(password);
        break;
    }
    case atBasicProxy: {
        const std::string user = GetUsername();
        WriteLog("InternetSetOption: Username=" + user);
        std::string password = GetPassword();
        // This kind sets proxy credentials on the request instead of adding an Authorization
        // header.
        request.SetProxyCredentials(user, password);
        WipeString(password);
        break;
    }
    case atNone:
        break;
    }
}

} // namespace qo
