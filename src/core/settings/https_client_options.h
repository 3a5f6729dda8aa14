#pragma once

#include "core/settings/proxy_authentication.h"

#include <functional>
#include <string>
#include <string_view>

namespace qo {

// How the HTTPS client authenticates to a proxy or web tunnel.
enum THttpProxyAuthentication : int { hpNone, hpBasic, hpDigest, hpNtlm };

// The client's kind of a TProxyAuthentication value, member by member in their order (none, basic, digest,
// NTLM); defaultValue for a value that is no member.
THttpProxyAuthentication ProxyAuthenticationToHTTPClient(int value, THttpProxyAuthentication defaultValue);

// One proxy slot of the HTTPS client: the HTTP proxy that "http" addresses go through, or the web tunnel
// (CONNECT) of "https" addresses.
struct TProxySlot {
    bool Enabled = false;
    std::string Host;
    int Port = 0;
    std::string UserName;
    std::string Password;
    THttpProxyAuthentication Authentication = hpNone;

    bool operator==(const TProxySlot&) const = default;
};

// Milliseconds; 0 keeps the transport's defaults (connect 300 s, no idle limit).
struct THttpTimeouts {
    int Connect = 0;
    int Send = 0;
    int Receive = 0;

    bool operator==(const THttpTimeouts&) const = default;
};

// What the settings configure on the program's HTTPS client. The settings sit below the services that build
// the client, so they reach it through this base, which the client derives from.
class THttpsClientOptions {
public:
    virtual ~THttpsClientOptions() = default;

    // The client's class name, as the configuration's log line names it.
    virtual std::string_view ClassName() const = 0;

    TProxySlot HttpProxy;
    TProxySlot WebTunnel;
    THttpTimeouts Timeouts;
    // A TLS alert sent or received (close_notify excepted): its description code, whether it was fatal and
    // whether the peer sent it.
    std::function<void(THttpsClientOptions& sender, int errorCode, bool fatal, bool remote)> OnSslError;
};

} // namespace qo
