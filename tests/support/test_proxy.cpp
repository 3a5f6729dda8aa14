/*
 * Runs a small HTTP proxy on a loopback port for tests. The constructor starts an acceptor thread,
 * which starts one thread per client. Each client thread reads request heads, records them, checks
 * the configured login and answers 407 with a challenge until the login passes. It then either
 * tunnels (CONNECT) or rewrites an absolute-form request to origin form, and relays bytes both
 * ways until a side closes. Everything recorded, and the thread list, is guarded by one mutex, so
 * tests can read results while clients run. Blocking waits also watch the listener's stop
 * descriptor, and the destructor stops the listener before joining every thread.
 */
#include "support/test_proxy.h"

#include "common/base64_codec.h"
#include "common/digest.h"
#include "common/text_utils.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fcntl.h>
#include <map>
#include <stdexcept>

namespace qo::test {

namespace {

// The challenge string in Serve repeats these literally, so both must change together for Digest
// to keep passing.
constexpr char kRealm[] = "qoca-test-proxy";
constexpr char kNonce[] = "4f1c2d3e5a6b7c8d";

// send may write less than asked, so it loops until everything is out. MSG_NOSIGNAL turns a closed
// peer into a failed send instead of a SIGPIPE that would end the test process.
bool SendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Reads one request head (up to the blank line); `buffered` keeps what came after it.
std::optional<std::string> ReadHead(int fd, int stopFd, std::string& buffered) {
    // The buffer is searched before any read, so a second pipelined head that came in with the
    // first is returned without waiting. The result is empty when WaitReadable reports false, the
    // peer closes or recv fails. A returned head keeps its final CRLF CRLF.
    for (;;) {
        const std::size_t end = buffered.find("\r\n\r\n");
        if (end != std::string::npos) {
            std::string head = buffered.substr(0, end + 4);
            buffered.erase(0, end + 4);
            return head;
        }
        if (!WaitReadable(fd, stopFd)) {
            return std::nullopt;
        }
        char chunk[4096];
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) {
            return std::nullopt;
        }
        buffered.append(chunk, static_cast<std::size_t>(got));
    }
}

ProxyRequest ParseHead(const std::string& head) {
    ProxyRequest request;
    std::size_t lineStart = 0;
    bool first = true;
    while (lineStart < head.size()) {
        const std::size_t lineEnd = head.find("\r\n", lineStart);
        const std::string line = head.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 2;
        if (line.empty()) {
            break;
        }
        if (first) {
            const std::size_t a = line.find(' ');
            const std::size_t b = line.find(' ', a + 1);
            request.Method = line.substr(0, a);
            request.Target = line.substr(a + 1, b - a - 1);
            first = false;
            continue;
        }
        const std::size_t colon = line.find(':');
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        request.Headers.emplace_back(line.substr(0, colon), value);
    }
    return request;
}

// The "name=value" or name="value" pairs of a Digest header.
std::map<std::string, std::string> DigestFields(std::string_view text) {
    // Skips separating spaces and commas, then reads a name up to '='. A quoted value runs to the
    // next quote and an unquoted one to the next comma; for example, `username="u", nc=00000001`
    // gives username→u and nc→00000001. A repeated name keeps its last value, and text with no '='
    // left ends the parse.
    std::map<std::string, std::string> fields;
    while (!text.empty()) {
        while (!text.empty() && (text.front() == ' ' || text.front() == ',')) {
            text.remove_prefix(1);
        }
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos) {
            break;
        }
        const std::string name(text.substr(0, equals));
        text.remove_prefix(equals + 1);
        std::string value;
        if (!text.empty() && text.front() == '"') {
            const std::size_t close = text.find('"', 1);
            value = std::string(text.substr(1, close - 1));
            text.remove_prefix(close == std::string_view::npos ? text.size() : close + 1);
        } else {
            const std::size_t comma = text.find(',');
            value = std::string(text.substr(0, comma));
            text.remove_prefix(comma == std::string_view::npos ? text.size() : comma);
        }
        fields[name] = value;
    }
    return fields;
}

// "host:port" of a loopback target; anything else is refused, so the proxy never reaches beyond this machine.
std::optional<std::pair<std::string, int>> LoopbackTarget(std::string_view authority) {
    const std::size_t colon = authority.rfind(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string host(authority.substr(0, colon));
    if (host != "127.0.0.1" && host != "localhost") {
        return std::nullopt;
    }
    return std::pair{std::string("127.0.0.1"), std::stoi(std::string(authority.substr(colon + 1)))};
}

int ConnectTo(const std::pair<std::string, int>& target) {
    // The caller must close the returned socket. The result is -1 when socket creation or connect
    // fails, and SOCK_CLOEXEC keeps the descriptor from being inherited across exec.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(target.second));
    ::inet_pton(AF_INET, target.first.c_str(), &address.sin_addr);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    return fd;
}

// Copies bytes both ways until one side closes or the proxy stops.
void Relay(int a, int b, int stopFd) {
    char chunk[16384];
    for (;;) {
        // poll waits with no timeout. The stop descriptor is checked first and ends the relay even
        // when data is pending. Hang-up or error on a socket also leads to recv, whose 0 or
        // negative result ends the relay, as does a failed send. The callers close both sockets.
        pollfd fds[3] = {{a, POLLIN, 0}, {b, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (::poll(fds, 3, -1) <= 0 || (fds[2].revents & POLLIN)) {
            return;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t got = ::recv(fds[i].fd, chunk, sizeof chunk, 0);
                if (got <= 0 || !SendAll(i == 0 ? b : a, std::string_view(chunk, static_cast<std::size_t>(got)))) {
                    return;
                }
            }
        }
    }
}

} // namespace

std::optional<std::string> ProxyRequest::Header(std::string_view name) const {
    // The first header whose name SameText matches wins; later duplicates are never returned.
    for (const auto& [headerName, value] : Headers) {
        if (SameText(headerName, name)) {
            return value;
        }
    }
    return std::nullopt;
}

TestProxy::TestProxy(ProxyLogin login, std::string user, std::string password)
    : login_(login), user_(std::move(user)), password_(std::move(password)) {
    // Started in the body, after every member the thread reads has been initialised.
    acceptor_ = std::thread([this] { Accept(); });
}

TestProxy::~TestProxy() {
    // The listener is stopped before any join. connections_ is read without the mutex because the
    // acceptor, the only thread that adds to it, has been joined by then.
    listener_.Stop();
    acceptor_.join();
    for (std::thread& connection : connections_) {
        connection.join();
    }
}

std::string TestProxy::Url() const {
    return "http://127.0.0.1:" + std::to_string(listener_.Port());
}

std::vector<ProxyRequest> TestProxy::Requests() const {
    // Returns a copy taken under the lock, so a test can look while client threads keep appending.
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<ProxyRequest> TestProxy::Forwarded() const {
    std::lock_guard lock(mutex_);
    return forwarded_;
}

bool TestProxy::SawNtlmType1() const {
    std::lock_guard lock(mutex_);
    return sawNtlmType1_;
}

void TestProxy::Accept() {
    // Loops until the listener's Accept returns a negative value. Each client thread closes its
    // own socket once Serve returns, and the list grows under the mutex.
    for (int client; (client = listener_.Accept()) >= 0;) {
        std::lock_guard lock(mutex_);
        connections_.emplace_back([this, client] {
            Serve(client);
            ::close(client);
        });
    }
}

// Only this request's Proxy-Authorization header is checked. There is no session, so every request
// on a connection must carry credentials again.
bool TestProxy::LoggedIn(const ProxyRequest& request) {
    const std::string credentials = request.Header("Proxy-Authorization").value_or("");
    switch (login_) {
    case ProxyLogin::None:
        return true;
    case ProxyLogin::Basic:
        // After the 6-character "Basic " prefix, the decoded rest must equal "user:password"; for
        // example, user a with password b expects "a:b".
        return StartsText("Basic ", credentials) &&
               DecodeIfEncodedText(credentials.substr(6)) == user_ + ":" + password_;
    case ProxyLogin::Digest: {
        if (!StartsText("Digest ", credentials)) {
            return false;
        }
        std::map<std::string, std::string> f = DigestFields(std::string_view(credentials).substr(7));
        // HA1 hashes user, realm and password, and HA2 hashes the method with the uri field the
        // client sent. With qop, nonce count, client nonce and qop are joined into the response;
        // without it, only nonce and HA2 are. Only username, nonce and response are compared.
        const std::string ha1 = MD5Hex(user_ + ":" + kRealm + ":" + password_);
        const std::string ha2 = MD5Hex(request.Method + ":" + f["uri"]);
        const std::string expected =
            f["qop"].empty()
                ? MD5Hex(ha1 + ":" + kNonce + ":" + ha2)
                : MD5Hex(ha1 + ":" + kNonce + ":" + f["nc"] + ":" + f["cnonce"] + ":" + f["qop"] + ":" + ha2);
        return f["username"] == user_ && f["nonce"] == kNonce && f["response"] == expected;
    }
    case ProxyLogin::Ntlm:
        if (StartsText("NTLM ", credentials)) {
            const std::string message = DecodeIfEncodedText(credentials.substr(5));
            // A Type-1 message starts with the 8 bytes "NTLMSSP" and NUL, followed by the type at
            // offset 8, which must be 1; 12 bytes cover the signature and the type field.
            if (message.size() >= 12 && message.compare(0, 8, std::string("NTLMSSP\0", 8)) == 0 && message[8] == 1) {
                std::lock_guard lock(mutex_);
                sawNtlmType1_ = true;
            }
        }
        // The login never completes: the tests look only at the negotiation.
        return false;
    }
    // Reached only for a login value outside the enumerators.
    return false;
}

void TestProxy::Serve(int client) {
    std::string buffered;
    // Every head is recorded before the login check, so Requests also lists rejected ones. A 407
    // keeps the connection open for the retry with credentials. A head that passes ends the loop
    // after one forward or tunnel, and an unreachable or refused target gets a 502.
    while (std::optional<std::string> head = ReadHead(client, listener_.StopDescriptor(), buffered)) {
        const ProxyRequest request = ParseHead(*head);
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        if (!LoggedIn(request)) {
            // The challenge follows login_. The Digest challenge asks for qop auth, the form
            // LoggedIn checks first. ProxyLogin::None never gets here, since it always passes.
            const char* challenge = login_ == ProxyLogin::Basic    ? "Basic realm=\"qoca-test-proxy\""
                                    : login_ == ProxyLogin::Digest ? "Digest realm=\"qoca-test-proxy\", "
                                                                     "nonce=\"4f1c2d3e5a6b7c8d\", qop=\"auth\", "
                                                                     "algorithm=MD5"
                                                                   : "NTLM";
            if (!SendAll(client, std::string("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: ") +
                                     challenge + "\r\nContent-Length: 0\r\n\r\n")) {
                return;
            }
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            forwarded_.push_back(request);
        }
        const bool tunnel = request.Method == "CONNECT";
        std::string_view authority = request.Target;
        if (!tunnel) {
            authority.remove_prefix(std::min(authority.size(), authority.find("://") + 3));
            authority = authority.substr(0, authority.find('/'));
        }
        const std::optional<std::pair<std::string, int>> target = LoopbackTarget(authority);
        const int upstream = target ? ConnectTo(*target) : -1;
        if (upstream < 0) {
            SendAll(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            return;
        }
        if (tunnel) {
            SendAll(client, "HTTP/1.1 200 Connection established\r\n\r\n");
        } else {
            // Origin form upstream, without the proxy's own headers; one request per connection.
            const std::string path(
                std::string_view(request.Target).substr(request.Target.find(authority) + authority.size()));
            // The path is whatever follows the authority in Target, "/a?b" in the example above,
            // or "/" when nothing follows. Proxy-* headers and the client's Connection header are
            // left out. Connection: close is added so that upstream ends after one response, which
            // ends the relay.
            std::string upstreamHead = request.Method + " " + (path.empty() ? "/" : path) + " HTTP/1.1\r\n";
            for (const auto& [name, value] : request.Headers) {
                if (!StartsText("Proxy-", name) && !SameText(name, "Connection")) {
                    upstreamHead += name + ": " + value + "\r\n";
                }
            }
            upstreamHead += "Connection: close\r\n\r\n";
            // Body bytes read past the head go upstream right after it, so a body that arrived
            // with the head is not lost.
            SendAll(upstream, upstreamHead + buffered);
            buffered.clear();
        }
        // One forward or tunnel per connection: after the relay, the upstream socket is closed and
        // Serve returns, and the thread started in Accept closes the client socket.
        Relay(client, upstream, listener_.StopDescriptor());
        ::close(upstream);
        return;
    }
}

} // namespace qo::test
