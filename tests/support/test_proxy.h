#pragma once

// An HTTP proxy of our own on 127.0.0.1 for the client tests: absolute-form requests are forwarded, CONNECT
// opens a tunnel, and a proxy login can be demanded (Basic, Digest with the MD5 response checked, or NTLM, of
// which only the Type-1 message is taken and recorded). It forwards to loopback addresses only.

#include "support/loopback_listener.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qo::test {

enum class ProxyLogin { None, Basic, Digest, Ntlm };

struct ProxyRequest {
    std::string Method;
    // As the client wrote it: "http://host:port/path" for forwarding, "host:port" for CONNECT.
    std::string Target;
    std::vector<std::pair<std::string, std::string>> Headers;

    std::optional<std::string> Header(std::string_view name) const;
};

class TestProxy {
public:
    explicit TestProxy(ProxyLogin login = ProxyLogin::None, std::string user = {}, std::string password = {});
    ~TestProxy();
    TestProxy(const TestProxy&) = delete;
    TestProxy& operator=(const TestProxy&) = delete;

    int Port() const { return listener_.Port(); }
    // "http://127.0.0.1:<port>", the form of the proxy environment variables.
    std::string Url() const;

    // Every request head the proxy received, 407 answers included.
    std::vector<ProxyRequest> Requests() const;
    // The requests that passed the login and were forwarded or tunnelled.
    std::vector<ProxyRequest> Forwarded() const;
    // Whether an NTLM negotiation (Type-1) message came.
    bool SawNtlmType1() const;

private:
    void Accept();
    void Serve(int client);
    bool LoggedIn(const ProxyRequest& request);

    ProxyLogin login_;
    std::string user_;
    std::string password_;
    LoopbackListener listener_{"TestProxy"};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::vector<std::thread> connections_;
    std::vector<ProxyRequest> requests_;
    std::vector<ProxyRequest> forwarded_;
    bool sawNtlmType1_ = false;
};

} // namespace qo::test
