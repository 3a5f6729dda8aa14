#pragma once

// An HTTP or HTTPS server on 127.0.0.1 for the client tests, on an ephemeral port and its own thread, with
// scripted answers per path and a record of every request it received. HTTPS identities come from a test PKI
// made at run time; nothing turns verification off on the client side: tests trust the test CA instead.

#include "support/test_pki.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace qo::test {

struct RecordedRequest {
    std::string Method;
    std::string Path;
    // In the order received; names as the client wrote them.
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string Body;

    // The first header of that name, in any letter case.
    std::optional<std::string> Header(std::string_view name) const;
};

struct ScriptedAnswer {
    ScriptedAnswer(int status = 200, std::string body = {},
                   std::vector<std::pair<std::string, std::string>> headers = {})
        : Status(status), Headers(std::move(headers)), Body(std::move(body)) {}
    static ScriptedAnswer Redirect(std::string location) {
        ScriptedAnswer answer(302);
        answer.RedirectTo = std::move(location);
        return answer;
    }
    static ScriptedAnswer Delayed(std::chrono::milliseconds delay, std::string body) {
        ScriptedAnswer answer(200, std::move(body));
        answer.Delay = delay;
        return answer;
    }
    static ScriptedAnswer Dropped() {
        ScriptedAnswer answer;
        answer.Drop = true;
        return answer;
    }
    // The status and headers at once, then the body one byte per interval.
    static ScriptedAnswer Trickled(std::chrono::milliseconds interval, std::string body) {
        ScriptedAnswer answer(200, std::move(body));
        answer.TrickleInterval = interval;
        return answer;
    }
    // The body, then this byte repeated until the client stops reading (chunked, no length).
    static ScriptedAnswer Endless(std::string body, char filler) {
        ScriptedAnswer answer(200, std::move(body));
        answer.EndlessFiller = filler;
        return answer;
    }
    // That many bytes of the filler with their length, made while they are sent: a large answer that the server
    // never holds.
    static ScriptedAnswer Filled(std::size_t size, char filler) {
        ScriptedAnswer answer;
        answer.EndlessFiller = filler;
        answer.FilledSize = size;
        return answer;
    }

    int Status = 200;
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string Body;
    // Waits this long before answering (the wait ends early when the server stops).
    std::chrono::milliseconds Delay{0};
    // Sends the status and headers, then closes the connection without a body.
    bool Drop = false;
    // Answers 302 (unless Status says another 3xx) with this Location.
    std::string RedirectTo;
    // See Trickled, Endless and Filled; the waits end early when the server stops.
    std::chrono::milliseconds TrickleInterval{0};
    std::optional<char> EndlessFiller;
    std::optional<std::size_t> FilledSize;
};

// The answer limit of client requests in the tests: every scripted answer that is meant to arrive fits in it.
inline constexpr std::size_t kTestAnswerLimit = 1024 * 1024;
// The deadline of client requests in the tests: far beyond any answer that is meant to arrive.
inline constexpr int kTestDeadlineMs = 60'000;

class LoopbackServer {
public:
    // Plain HTTP.
    LoopbackServer();
    // HTTPS with this identity's certificate and key, on that port (0: any free one).
    explicit LoopbackServer(const TestIdentity& identity, int port = 0);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int Port() const { return port_; }
    // "http(s)://127.0.0.1:<port>" + path.
    std::string Url(const std::string& path = "/") const;
    // The same address with the host "localhost".
    std::string LocalhostUrl(const std::string& path = "/") const;

    // The answer for a path; a path without one answers 404.
    void Answer(const std::string& path, ScriptedAnswer answer);
    // Computes the answer of every request, whatever its path, instead (a fake service with state). It runs
    // on the server's thread, after the request is recorded.
    void AnswerWith(std::function<ScriptedAnswer(const RecordedRequest&)> answerer);
    std::vector<RecordedRequest> Requests() const;

private:
    void Start(int port);
    ScriptedAnswer AnswerFor(const RecordedRequest& request);
    // Whether the server is stopping: a content provider ends its answer.
    bool Stopped() const;

    bool secure_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> listenEnded_ = false;
    mutable std::mutex mutex_;
    std::condition_variable stopping_;
    bool stopped_ = false;
    std::map<std::string, ScriptedAnswer> answers_;
    std::function<ScriptedAnswer(const RecordedRequest&)> answerer_;
    std::vector<RecordedRequest> requests_;
};

// A loopback port held by a socket that never listens: connections to it are refused, and no server can take
// the port while the object lives.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    int Port() const { return port_; }

private:
    int socket_ = -1;
    int port_ = 0;
};

// The TLS identities of the client tests, all made at run time: a server certificate for 127.0.0.1 and
// localhost, one for another host name, both issued by the test CA, and one for 127.0.0.1 from a CA that
// nobody trusts.
struct TestTlsIdentities {
    TestTlsIdentities();

    TestPki Pki;
    TestIdentity Server;
    TestIdentity WrongHost;
    TestIdentity Untrusted;

    // Writes the test CA to a PEM file in the temporary environment and names it as the installation's
    // TrustedCaFile in the machine hive. Answers the file's path.
    std::string TrustTestCa() const;
    // Names the server's certificate as the installation's first service pin in the machine hive.
    void PinServer() const;
};

// One set of identities for the whole test program: key generation is the slow part.
const TestTlsIdentities& SharedTlsIdentities();

// A server certificate for 127.0.0.1 and localhost (EC P-256, serverAuth).
TestCertificateOptions LoopbackServerCertificateOptions();

// The SHA-1 digest of a certificate's DER form, in upper-case hexadecimal.
std::string CertificateSha1(X509* certificate);

} // namespace qo::test
