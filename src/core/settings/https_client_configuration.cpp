/*
 * Configures the program's HTTPS client from the settings before it reaches a given address: logs
 * the address, chooses a proxy slot, sets the timeouts and fills the proxy. An "http" address uses
 * the HTTP proxy slot and also gets the TLS-error log handler. Any other address, including one
 * that does not parse, uses the web-tunnel slot. Stored proxy-authentication values are mapped to
 * the client's kinds by position.
 */
#include "common/program_log.h"
#include "common/text_utils.h"
#include "common/url.h"
#include "core/settings/https_client_options.h"
#include "core/settings/setting_options.h"

#include <iterator>

namespace qo {

namespace {
const char* TrueFalse(bool value) {
    return value ? "True" : "False";
}
} // namespace

void TSettingOptions::ConfigureHTTPSClient(THttpsClientOptions& client, const std::string& address) const {
    WriteLogLine("TSettingOptions.ConfigureHTTPSClient : Class=" + std::string(client.ClassName()) +
                 " , Url=" + MaskUrlPassword(address));
    TUrl url;
    ParseUrl(address, url); // an address that is none leaves the protocol empty: the tunnel branch
    const bool plainHttp = SameText(url.Protocol, "http");
    if (plainHttp) {
        // For other protocols the client's handler is left as it was.
        client.OnSslError = &TSettingOptions::SSLClientError;
    }
    TProxySlot& slot = plainHttp ? client.HttpProxy : client.WebTunnel;
    // The chosen slot is reset first, so a proxy left over from an earlier configuration is
    // dropped when the settings now name none; the other slot is left unchanged.
    slot = TProxySlot();
    const int socketTimeout = GetHTTP_SOCKET_TIMEOUT();
    // All three timeouts take the single socket timeout; its default of 0 keeps the transport's
    // own limits.
    client.Timeouts = THttpTimeouts{socketTimeout, socketTimeout, socketTimeout};

    const std::string server = GetPROXY_SERVER();
    const int port = GetPROXY_PORT();
    // A proxy needs both a non-blank server and a positive port; server "proxy" with port 0 leaves
    // the slot disabled.
    if (!IsBlank(server) && port > 0) {
        WriteLogLine("Proxy configuration");
        slot.Host = server;
        slot.Port = port;
        slot.UserName = GetPROXY_USERNAME();
        slot.Password = GetPROXY_PASSWORD();
        // A stored name that matches no member reads as -1, which maps to hpNone here.
        slot.Authentication = ProxyAuthenticationToHTTPClient(GetPROXY_AUTHENTICATION(), hpNone);
        slot.Enabled = true;
    }
}

THttpProxyAuthentication ProxyAuthenticationToHTTPClient(int value, THttpProxyAuthentication defaultValue) {
    constexpr THttpProxyAuthentication kKinds[] = {hpNone, hpBasic, hpDigest, hpNtlm};
    // Ties the table length to the number of TProxyAuthentication names, so a new member without a
    // client kind stops the build.
    static_assert(std::size(kKinds) == std::size(EnumNameTable<TProxyAuthentication>::Names));
    // For example, paDigest (2) gives hpDigest; -1 or 4 give defaultValue.
    return value >= 0 && value < static_cast<int>(std::size(kKinds)) ? kKinds[value] : defaultValue;
}

void TSettingOptions::SSLClientError(THttpsClientOptions& sender, int errorCode, bool fatal, bool remote) {
    WriteLogLine("SSLError : Class=" + std::string(sender.ClassName()) + " , ErrorCode=" + std::to_string(errorCode) +
                 " , Fatal=" + TrueFalse(fatal) + " , Remote=" + TrueFalse(remote));
}

} // namespace qo
