/*
 * Builds a SOAP client for one address and fills in its proxy and time-outs from the settings of
 * the given session, or of a temporary one when the session pointer is null. The client copies
 * these values into its HTTP client each time it invokes an operation.
 */
#include "services/transport/http_rio.h"

#include "common/program_log.h"
#include "common/text_utils.h"
#include "core/session/session.h"
#include "core/settings/setting_options.h"

namespace qo {

namespace {

constexpr int kDefaultConnectTimeout = 10'000;
constexpr int kDefaultTransferTimeout = 3'600'000;

} // namespace

std::unique_ptr<SoapClient> GetHTTPRIO(TQoMemorySession* session, const std::string& url,
                                       const SoapPortDescriptor& port) {
    auto client = std::make_unique<SoapClient>(port, url);
    const TSessionOrTemporary context(session);
    const TSettingOptions& settings = context->GetSettingOptions();

    // Trimmed so that a server name made only of blanks counts as no server.
    const std::string server(Trim(settings.GetPROXY_SERVER()));
    const int proxyPort = settings.GetPROXY_PORT();
    // Only a proxy with basic authentication is the client's own; otherwise the system's proxy applies.
    if (!settings.GetEXPERT_HTTP_WININET_MODE() && !server.empty() && proxyPort > 0 &&
        settings.GetPROXY_AUTHENTICATION() == paBasic) {
        client->ProxyHost = server;
        client->ProxyPort = proxyPort;
        client->ProxyUserName = settings.GetPROXY_USERNAME();
        client->ProxyPassword = settings.GetPROXY_PASSWORD();
        WriteLogLine("GetHTTPRIO: Proxy=" + server + ":" + std::to_string(proxyPort) +
                     ", Username=" + client->ProxyUserName);
    }

    const int socketTimeout = settings.GetHTTP_SOCKET_TIMEOUT();
    // A socket time-out of 0 means unset. For example, 0 gives 10 000 ms to connect and 3 600 000
    // ms to send and to receive, while 30 000 gives 30 000 ms for all three.
    client->ConnectTimeout = socketTimeout != 0 ? socketTimeout : kDefaultConnectTimeout;
    client->SendTimeout = socketTimeout != 0 ? socketTimeout : kDefaultTransferTimeout;
    client->ReceiveTimeout = socketTimeout != 0 ? socketTimeout : kDefaultTransferTimeout;
    return client;
}

} // namespace qo
