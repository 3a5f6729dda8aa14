#pragma once

#include "common/openssl_handles.h"
#include "core/settings/https_client_options.h"
#include "services/transport/transport_texts.h"

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace qo {

// What kind of transport failure ended a request.
enum class THttpFailure {
    Connection,       // refused, dropped, TLS or certificate failure, anything else
    TimedOut,         // an idle watchdog or the request's deadline
    AnswerTooLarge,   // the answer passed the request's MaxAnswerBytes
    UnreadableStatus, // the answer's status line holds no status code that can be read
    InvalidAnswer,    // libcurl refused the answer: no status line, endless headers, a redirection loop, a bad length
};

// What the user is told of a transport failure of that kind.
std::string HttpFailureText(THttpFailure kind, TLanguageType language);

// A transport failure: nothing usable came back. An answer with a status of 400 or more is no failure of the
// client. The text is the user's, by kind (what() in Italian, Text in the language asked for); the library's own
// text is the reason, which went to the program log when the failure was raised.
class THttpError : public TTransportFailure {
public:
    THttpError(THttpFailure kind, std::string reason);

    THttpFailure Kind() const noexcept { return kind_; }
    const std::string& Reason() const noexcept { return reason_; }
    std::string Text(TLanguageType language) const override;

private:
    THttpFailure kind_;
    std::string reason_;
};

struct THttpHeader {
    std::string Name;
    std::string Value;

    bool operator==(const THttpHeader&) const = default;
};

// Header lines in the order they came or are to be sent.
class THttpHeaders {
public:
    void Add(std::string name, std::string value) { items_.push_back({std::move(name), std::move(value)}); }
    // Splits a header line at its first ":" and drops the value's leading blanks; a line without ":" is a
    // name with an empty value.
    void AddLine(std::string_view line);
    // The value of the first header of that name, in any letter case.
    std::optional<std::string> Find(std::string_view name) const;
    void Clear() { items_.clear(); }

    bool Empty() const { return items_.empty(); }
    std::size_t Size() const { return items_.size(); }
    const THttpHeader& operator[](std::size_t index) const { return items_[index]; }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    bool operator==(const THttpHeaders&) const = default;

private:
    std::vector<THttpHeader> items_;
};

enum class THttpMethod { Get, Post };

// The slowest line that a request's deadline makes room for: 64 KiB/s, about half a megabit, a poor mobile line.
inline constexpr std::size_t kSlowLineBytesPerSecond = 64 * 1024;
// What a deadline allows beside reading the answer: resolving, connecting, TLS and the server's own work.
inline constexpr int kRequestSetUpMs = 60'000;

// A whole-request deadline long enough for an answer of maxAnswerBytes on the slowest line: 316 s for 16 MiB.
constexpr int AnswerDeadlineMs(std::size_t maxAnswerBytes) {
    return kRequestSetUpMs + static_cast<int>(maxAnswerBytes / kSlowLineBytesPerSecond * 1000);
}

// libcurl's low-speed limit: a request ends when fewer than BytesPerSecond come, on average, for Seconds on end;
// a server that sends nothing at all included. Off while Seconds is 0.
struct THttpLowSpeed {
    long BytesPerSecond = 0;
    long Seconds = 0;
};

// One request. Every request names the largest answer it reads and how long it may take as a whole: the client has
// no unbounded mode.
struct THttpRequest {
    THttpRequest(std::string address, std::size_t maxAnswerBytes, int deadline)
        : Address(std::move(address)), MaxAnswerBytes(maxAnswerBytes), Deadline(deadline) {}

    THttpMethod Method = THttpMethod::Get;
    std::string Address;
    // Sent after the client's own extra headers.
    THttpHeaders Headers;
    std::string Body;
    // Makes sure the server's own certificate is seen: a fresh connection without session resumption, since a
    // reused connection or a resumed session shows no certificate.
    bool CollectPeerCertificate = false;
    // Asked for the server's own certificate once its chain has been verified; false refuses it, and the
    // request fails before anything is sent. Also forces a fresh connection.
    std::function<bool(X509* certificate)> PeerCheck;
    // The largest answer body that is read, counted while it arrives. A larger one ends the request with
    // THttpError.
    std::size_t MaxAnswerBytes;
    // Milliseconds that the whole request may take, however steadily bytes move; 0 ends it before it starts.
    int Deadline;
    // Ends a request whose bytes come too slowly, or not at all; off unless the request sets it.
    THttpLowSpeed LowSpeed;
};

struct THttpResponse {
    // 0 when nothing came back.
    int Status = 0;
    std::string StatusText;
    // The header lines of the final answer.
    THttpHeaders Headers;
};

// The program's one HTTP(S) client, over libcurl. It keeps its connection between requests (plain requests may
// reuse it) and verifies every server: TLS 1.2 or later, the chain against the system store and the
// installation's TrustedCaFile, and the host name. GUI thread; one request at a time.
class THttpClient : public THttpsClientOptions {
public:
    THttpClient();
    ~THttpClient() override;
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    std::string_view ClassName() const override { return "THttpClient"; }

    // The "WinInet" mode: with no proxy slot on, the http_proxy, https_proxy and no_proxy environment decides.
    // Without it the environment is ignored.
    bool UseSystemProxy = false;
    // Basic credentials for the system's proxy (UseSystemProxy with no slot on); none while the user name is
    // empty.
    std::string SystemProxyUserName;
    std::string SystemProxyPassword;
    // Basic credentials sent to the server; none while the user name is empty.
    std::string UserName;
    std::string Password;
    // Sent with every request.
    THttpHeaders ExtraHeaders;
    // Follows at most 10 redirections of GET requests to http(s) addresses, never from https to plain http;
    // credentials and Authorization headers never go to another host. POST requests are never redirected.
    bool FollowRedirects = false;
    // Told of each distinct certificate that a server presents as its own during a handshake, with the
    // verdict of its chain; the verdict stands.
    std::function<void(X509* certificate, bool valid)> OnCertificateValidate;

    // Sends the request and appends the body of the answer to the stream. Raises THttpError when nothing
    // usable came back.
    THttpResponse Execute(const THttpRequest& request, std::ostream& body);

private:
    struct Transfer;
    struct Handles;
    std::unique_ptr<Handles> handles_;
};

// Execute, except that an answer whose status line holds no code that can be read is no failure: it comes back as
// status 9999 (kUnreadableHttpStatus, what HTTPStatusCode makes of a status text that is no number), without
// headers or body. Every other failure raises THttpError.
THttpResponse ExecuteReadingAnyStatus(THttpClient& client, const THttpRequest& request, std::ostream& body);

// The "HTTP client" start-up and shut-down steps. libcurl is loaded and set up by the first transfer (it is
// thread-safe in that), so start-up does nothing; shut-down ends libcurl's global state when it was loaded.
void HttpClientStartUp();
void HttpClientShutDown();

} // namespace qo
