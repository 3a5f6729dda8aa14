#pragma once

#include "services/transport/soap_client.h"

#include <memory>
#include <string>

namespace qo {

class TQoMemorySession;

// A SOAP client for the address with the program's proxy and time-outs: the proxy only when the settings
// give one with basic authentication and the "WinInet" mode is off (else the system's proxy applies);
// "Http"/"SocketTimeout" for all three time-outs when not 0, else 10 s to connect and an hour to send and
// to receive. Logs the proxy it set, never its password. Without a session, a temporary one is used.
std::unique_ptr<SoapClient> GetHTTPRIO(TQoMemorySession* session, const std::string& url,
                                       const SoapPortDescriptor& port);

} // namespace qo
