#include "support/loopback_server.h"

#include "common/installation_values.h"
#include "common/text_utils.h"
#include "platform/registry_hive.h"
#include "support/temp_environment.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include <openssl/evp.h>

namespace qo::test {

// Header names are compared with SameText and the first match wins; nullopt when no header
// matches.
std::optional<std::string> RecordedRequest::Header(std::string_view name) const {
    for (const auto& [headerName, value] : Headers) {
        if (SameText(headerName, name)) {
            return value;
        }
    }
    return std::nullopt;
}

LoopbackServer::LoopbackServer() : secure_(false), server_(std::make_unique<httplib::Server>()) {
    Start(0);
}

LoopbackServer::LoopbackServer(const TestIdentity& identity, int port)
    : secure_(true), server_(std::make_unique<httplib::SSLServer>(identity.certificate.get(), identity.key.get())) {
    // An unusable certificate or key leaves the SSL server invalid, so construction fails before
    // any port is bound.
    if (!server_->is_valid()) {
        throw std::runtime_error("LoopbackServer: the TLS identity is not usable");
    }
    Start(port);
}

LoopbackServer::~LoopbackServer() {
    {
        // stopped_ is set under mutex_ so that a handler between its predicate check and its wait
        // cannot miss the notification.
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    stopping_.notify_all();
    // stop() only reaches a server that has begun to accept.
    while (!server_->is_running() && !listenEnded_) {
        std::this_thread::yield();
    }
    server_->stop();
    thread_.join();
}

void LoopbackServer::Start(int port) {
    auto handler = [this](const httplib::Request& in, httplib::Response& out) {
        // The request is recorded with its headers in order before anything is answered, so
        // Requests() also lists requests that are later delayed or dropped.
        RecordedRequest request{in.method, in.path, {}, in.body};
        for (const auto& [name, value] : in.headers) {
            request.Headers.emplace_back(name, value);
        }
        const ScriptedAnswer answer = AnswerFor(request);
        // The delay ends early when the server stops, so the destructor never sits out a long
        // scripted delay.
        if (answer.Delay.count() > 0) {
            std::unique_lock lock(mutex_);
            stopping_.wait_for(lock, answer.Delay, [this] { return stopped_; });
        }
        out.status = answer.Status;
        for (const auto& [name, value] : answer.Headers) {
            out.set_header(name, value);
        }
        // A redirect keeps a 3xx status and turns any other into 302: Status 307 stays 307, Status
        // 200 becomes 302.
        if (!answer.RedirectTo.empty()) {
            out.status = answer.Status / 100 == 3 ? answer.Status : 302;
            out.set_header("Location", answer.RedirectTo);
        }
        // The content type comes from the answer's own headers, or text/plain when it sets none.
        const std::string contentType = out.get_header_value("Content-Type").empty()
                                            ? std::string("text/plain")
                                            : out.get_header_value("Content-Type");
        if (answer.TrickleInterval.count() > 0 || answer.EndlessFiller) {
            out.headers.erase("Content-Type"); // the content provider sets it
        }
        // Drop uses a provider that fails at once, so the answer ends without any body.
        if (answer.Drop) {
            out.set_chunked_content_provider("text/plain", [](std::size_t, httplib::DataSink&) { return false; });
        } else if (answer.TrickleInterval.count() > 0) {
            // Trickle sends one body byte per interval, so a 3-byte body with a 100 ms interval
            // takes about 300 ms before done(). A stop during any wait aborts the answer.
            out.set_chunked_content_provider(contentType, [this, answer](std::size_t offset, httplib::DataSink& sink) {
                if (offset >= answer.Body.size()) {
                    sink.done();
                    return true;
                }
                std::unique_lock lock(mutex_);
                if (stopping_.wait_for(lock, answer.TrickleInterval, [this] { return stopped_; })) {
                    return false;
                }
                lock.unlock();
                return sink.write(answer.Body.data() + offset, 1);
            });
        } else if (answer.FilledSize) {
            // FilledSize announces a fixed length and fills it with EndlessFiller's character in
            // blocks of at most 64 KiB; the branch dereferences EndlessFiller, so an answer must
            // set both.
            out.set_content_provider(*answer.FilledSize, contentType,
                                     [this, answer](std::size_t, std::size_t length, httplib::DataSink& sink) {
                                         if (Stopped()) {
                                             return false;
                                         }
                                         const std::string block(std::min<std::size_t>(length, 64 * 1024),
                                                                 *answer.EndlessFiller);
                                         return sink.write(block.data(), block.size());
                                     });
        } else if (answer.EndlessFiller) {
            // The body goes out first, from the offset the last write reached, then 64 KiB filler
            // blocks follow until the server stops or a write fails.
            out.set_chunked_content_provider(contentType, [this, answer](std::size_t offset, httplib::DataSink& sink) {
                if (Stopped()) {
                    return false;
                }
                if (offset < answer.Body.size()) {
                    return sink.write(answer.Body.data() + offset, answer.Body.size() - offset);
                }
                const std::string block(64 * 1024, *answer.EndlessFiller);
                return sink.write(block.data(), block.size());
            });
        } else {
            out.body = answer.Body;
        }
    };
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    // The server writes an answer's headers and body apart: with Nagle's algorithm on, the body would wait for the
    // client's delayed acknowledgement of the headers (some 40 ms on loopback), and every call would measure it.
    server_->set_tcp_nodelay(true);
    // Port 0 asks for any free port; a fixed port that cannot be bound becomes -1, which fails the
    // check below.
    port_ = port == 0 ? server_->bind_to_any_port("127.0.0.1") : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
    if (port_ <= 0) {
        throw std::runtime_error("LoopbackServer: cannot bind to 127.0.0.1");
    }
    // The socket listens from here on; connections made before the thread accepts wait in the backlog.
    thread_ = std::thread([this] {
        // listenEnded_ lets the destructor stop waiting for is_running when listening ended
        // without ever starting.
        server_->listen_after_bind();
        listenEnded_ = true;
    });
}

bool LoopbackServer::Stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

std::string LoopbackServer::Url(const std::string& path) const {
    return std::string(secure_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::string LoopbackServer::LocalhostUrl(const std::string& path) const {
    return std::string(secure_ ? "https" : "http") + "://localhost:" + std::to_string(port_) + path;
}

void LoopbackServer::Answer(const std::string& path, ScriptedAnswer answer) {
    std::lock_guard lock(mutex_);
    answers_[path] = std::move(answer);
}

std::vector<RecordedRequest> LoopbackServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void LoopbackServer::AnswerWith(std::function<ScriptedAnswer(const RecordedRequest&)> answerer) {
    std::lock_guard lock(mutex_);
    // Once set, the answerer is asked about every request and the per-path table is ignored.
    answerer_ = std::move(answerer);
}

ScriptedAnswer LoopbackServer::AnswerFor(const RecordedRequest& request) {
    std::unique_lock lock(mutex_);
    requests_.push_back(request);
    if (answerer_) {
        // The answerer is copied and the lock released before it runs, so it never runs while
        // holding mutex_ and can itself call Answer or Requests.
        const auto answerer = answerer_;
        lock.unlock();
        return answerer(request);
    }
    // Answers are looked up by exact path; an unscripted path gets 404 with body "not found".
    const auto found = answers_.find(request.Path);
    if (found == answers_.end()) {
        return ScriptedAnswer(404, "not found");
    }
    return found->second;
}

namespace {

// Every test server certificate uses an EC P-256 key and the serverAuth usage; only the
// alternative names differ.
TestCertificateOptions ServerOptions(std::vector<std::string> names) {
    TestCertificateOptions options;
    options.commonName = "Qoca Loopback Server";
    options.keyType = TestKeyType::EcP256;
    options.extendedKeyUsage = "serverAuth";
    options.subjectAltNames = std::move(names);
    return options;
}

} // namespace

TestCertificateOptions LoopbackServerCertificateOptions() {
    return ServerOptions({"IP:127.0.0.1", "DNS:localhost"});
}

// Server and WrongHost share Pki's CA, but WrongHost names only another host; Untrusted names the
// right hosts but comes from a separate root that is never trusted.
TestTlsIdentities::TestTlsIdentities()
    : Server(Pki.Issue(LoopbackServerCertificateOptions())),
      WrongHost(Pki.Issue(ServerOptions({"DNS:wrong-host.example"}))),
      Untrusted(TestPki("Qoca Untrusted Root CA").Issue(ServerOptions({"IP:127.0.0.1", "DNS:localhost"}))) {}

std::string TestTlsIdentities::TrustTestCa() const {
    // The CA file goes under the current temporary environment's root, and the hive records its
    // path under kInstallationTrustedCaFile.
    const std::string path = (TempEnvironment::Current().Root() / "test-ca.pem").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << Pki.Ca().CertificatePem();
    platform::OpenHive(platform::RegistryRoot::LocalMachine)
        .WriteString(kInstallationKeyPath, kInstallationTrustedCaFile, path);
    return path;
}

void TestTlsIdentities::PinServer() const {
    // The pin is the uppercase hex SHA-1 of Server's certificate, written under
    // kInstallationServicePin1.
    platform::OpenHive(platform::RegistryRoot::LocalMachine)
        .WriteString(kInstallationKeyPath, kInstallationServicePin1, CertificateSha1(Server.certificate.get()));
}

const TestTlsIdentities& SharedTlsIdentities() {
    // The function-local static is built once, on first use, and every later caller shares it.
    static const TestTlsIdentities identities;
    return identities;
}

std::string CertificateSha1(X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Each digest byte becomes two uppercase hex digits, high nibble first, so SHA-1's 20 bytes
    // give 40 characters.
    X509_digest(certificate, EVP_sha1(), digest, &length);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0x0f];
    }
    return text;
}

// The port is bound but never listened on, so nothing else can take it, and connections to it are
// refused.
RefusingPort::RefusingPort() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("no loopback port could be held");
    }
    port_ = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort() {
    ::close(socket_);
}

} // namespace qo::test
