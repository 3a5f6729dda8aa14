/*
 * Runs one HTTP or HTTPS request at a time through libcurl's multi interface, with the client's
 * own wait loop that enforces the deadline and the idle watchdogs. One easy/multi pair, kept in
 * Handles, is made by the first Execute and reused after that. A Transfer holds the state of one
 * request. libcurl callbacks reach it through their user pointers, and OpenSSL callbacks reach it
 * through the SSL_CTX's ex-data, which points at Handles, whose current names the live Transfer.
 * Failures are logged with passwords masked and raised as THttpError, whose user text depends only
 * on the failure kind.
 */
#include "services/transport/http_client.h"

#include "common/installation_values.h"
#include "common/program_log.h"
#include "common/scope_exit.h"
#include "common/text_utils.h"
#include "common/url.h"
#include "services/transport/curl_library.h"
#include "services/transport/http_status.h"

#include <array>
#include <chrono>
#include <cstring>
#include <exception>
#include <filesystem>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

namespace qo {

namespace {

using Clock = std::chrono::steady_clock;

// The longest wait of the client's loop, so that the idle watchdogs fire well within 100 ms of their limit.
constexpr int kWaitStepMs = 50;
// Applies only when redirects are followed; one more gives CURLE_TOO_MANY_REDIRECTS, which
// FailureOf maps to InvalidAnswer.
constexpr long kMaxRedirections = 10;
constexpr std::string_view kProtocols = "http,https";
constexpr std::string_view kSecureProtocols = "https";

// Where the TLS hooks find the client whose connection they serve.
int SslContextIndex() {
    // Allocated once per process, the same slot in every SSL_CTX holds the Handles that created
    // it.
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// Whether libcurl knows the system store as a folder of certificates named by their subject hash. Read through the
// folder, a connection loads only the certificates its chain needs; read through the bundle file, every connection
// parses every certificate of the system (some 20 ms each time).
bool SystemStoreHasHashedFolder(CURL* easy) {
    // Decided once per process from the first easy handle asked; later handles get the cached
    // answer. CAPATH is libcurl's built-in folder, and the answer is true only when it exists as a
    // directory.
    static const bool hashed = [easy] {
        const char* folder = nullptr;
        std::error_code error;
        return Curl().easy_getinfo(easy, CURLINFO_CAPATH, &folder) == CURLE_OK && folder &&
               std::filesystem::is_directory(folder, error);
    }();
    return hashed;
}

// Header callback lines keep their CR LF; any run of them is cut, so the blank line that ends the
// headers becomes empty.
std::string_view TrimLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.remove_suffix(1);
    }
    return line;
}

// "HTTP/1.1 200 OK" -> "OK".
std::string StatusTextOf(std::string_view statusLine) {
    // Skips two blank-separated fields: "HTTP/1.1 404 Not Found" gives "Not Found", while "HTTP/2
    // 200" has no second blank and gives "".
    for (int field = 0; field < 2; ++field) {
        const std::size_t blank = statusLine.find(' ');
        if (blank == std::string_view::npos) {
            return {};
        }
        statusLine.remove_prefix(blank + 1);
    }
    return std::string(statusLine);
}

// hpNone, and any value not listed, answers CURLAUTH_NONE, which makes Execute send no proxy
// credentials.
long CurlProxyAuthentication(THttpProxyAuthentication authentication) {
    switch (authentication) {
    case hpBasic:
        return CURLAUTH_BASIC;
    case hpDigest:
        return CURLAUTH_DIGEST;
    case hpNtlm:
        return CURLAUTH_NTLM;
    case hpNone:
        break;
    }
    return CURLAUTH_NONE;
}

// What the user is told of each kind of transport failure.
struct THttpFailureText {
    THttpFailure Kind;
    TTransportText Text;
};

// UnreadableStatus and InvalidAnswer share one text; a kind not listed falls back to the first row
// in HttpFailureText.
constexpr THttpFailureText kHttpFailureTexts[] = {
    {THttpFailure::Connection, TTransportText::NoConnection},
    {THttpFailure::TimedOut, TTransportText::TimedOut},
    {THttpFailure::AnswerTooLarge, TTransportText::AnswerTooLarge},
    {THttpFailure::UnreadableStatus, TTransportText::InvalidAnswer},
    {THttpFailure::InvalidAnswer, TTransportText::InvalidAnswer},
};

// The answers that libcurl refuses, by its result code and a piece of its text (empty: any text); any other failure
// means that no answer came.
struct TCurlRefusal {
    // Matched as a substring; an empty Text matches every message, since find("") answers 0.
    CURLcode Result;
    std::string_view Text;
    THttpFailure Kind;
};

constexpr TCurlRefusal kCurlRefusals[] = {
    // A status line without a code that can be read ("HTTP/1.1 abc OK"), and a first line that is no status line at
    // all (an empty one): libcurl reports them as an unsupported protocol, which otherwise means a scheme that is
    // not allowed.
    {CURLE_UNSUPPORTED_PROTOCOL, "Unsupported HTTP version in response", THttpFailure::UnreadableStatus},
    {CURLE_UNSUPPORTED_PROTOCOL, "Unsupported response code in HTTP response", THttpFailure::UnreadableStatus},
    {CURLE_UNSUPPORTED_PROTOCOL, "Received HTTP/0.9 when not allowed", THttpFailure::InvalidAnswer},
    {CURLE_WEIRD_SERVER_REPLY, "", THttpFailure::InvalidAnswer},
    {CURLE_TOO_MANY_REDIRECTS, "", THttpFailure::InvalidAnswer},
    // Headers past libcurl's total (300 KiB) and a malformed chunk come as receive errors.
    {CURLE_RECV_ERROR, "Too large response headers", THttpFailure::InvalidAnswer},
    {CURLE_RECV_ERROR, "in chunked-encoding", THttpFailure::InvalidAnswer},
    // libcurl 7.88 reports one header line past its 100 KiB limit as out of memory.
    {CURLE_OUT_OF_MEMORY, "", THttpFailure::InvalidAnswer},
};

// The first matching row wins. CURLE_OPERATION_TIMEDOUT gives TimedOut, and a code with no row,
// such as CURLE_COULDNT_CONNECT, gives Connection.
THttpFailure FailureOf(CURLcode result, std::string_view text) {
    for (const TCurlRefusal& refusal : kCurlRefusals) {
        if (refusal.Result == result && text.find(refusal.Text) != std::string_view::npos) {
            return refusal.Kind;
        }
    }
    return result == CURLE_OPERATION_TIMEDOUT ? THttpFailure::TimedOut : THttpFailure::Connection;
}

// Search resumes just past the inserted "***": secret "ab" turns "ab;ab" into "***;***". An empty
// secret is skipped, since it would match at every position.
void ReplaceAll(std::string& text, const std::string& secret) {
    if (secret.empty()) {
        return;
    }
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
        text.replace(at, secret.size(), "***");
    }
}

} // namespace

std::string HttpFailureText(THttpFailure kind, TLanguageType language) {
    for (const THttpFailureText& row : kHttpFailureTexts) {
        if (row.Kind == kind) {
            return TransportText(row.Text, language);
        }
    }
    return TransportText(kHttpFailureTexts[0].Text, language);
}

// The exception's message is always the Italian text; Text gives other languages, and reason keeps
// libcurl's text as it went to the log.
THttpError::THttpError(THttpFailure kind, std::string reason)
    : TTransportFailure(HttpFailureText(kind, ltItalian)), kind_(kind), reason_(std::move(reason)) {}

std::string THttpError::Text(TLanguageType language) const {
    return HttpFailureText(kind_, language);
}

// A line without a colon is kept as a name with an empty value. Blanks and tabs after the colon
// are dropped, but not those before it: "Content-Type:  text/plain" gives "Content-Type" and
// "text/plain".
void THttpHeaders::AddLine(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        Add(std::string(line), {});
        return;
    }
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
        value.remove_prefix(1);
    }
    Add(std::string(line.substr(0, colon)), std::string(value));
}

// Among duplicate names the first added wins; names are compared by SameText.
std::optional<std::string> THttpHeaders::Find(std::string_view name) const {
    for (const THttpHeader& header : items_) {
        if (SameText(header.Name, name)) {
            return header.Value;
        }
    }
    return std::nullopt;
}

// One request under way: what the libcurl and OpenSSL callbacks work on.
struct THttpClient::Transfer {
    // Connecting lasts until RequestStarts. In that phase the idle limit is 0, and only the
    // connect time-out and the deadline apply.
    enum class Phase { Connecting, Sending, Receiving };

    THttpClient& client;
    const THttpRequest& request;
    std::ostream& body;
    THttpResponse response;
    std::string trustedCaFile;
    // The certificates already passed to the hooks, each holding its own reference, so that one
    // certificate is reported once per request.
    std::vector<X509Ptr> reported;
    std::size_t uploaded = 0;
    // All body bytes libcurl delivered, counting the chunk that went over the limit.
    std::size_t received = 0;
    bool answerTooLarge = false;
    Phase phase = Phase::Connecting;
    Clock::time_point lastActivity = Clock::now();
    bool bodyWriteFailed = false;
    // An exception from a user hook cannot cross libcurl's C frames, so it is kept here and
    // rethrown once the loop ends.
    std::exception_ptr hookError;

    Transfer(THttpClient& client, const THttpRequest& request, std::ostream& body)
        : client(client), request(request), body(body) {}

    void Activity() { lastActivity = Clock::now(); }

    bool AlreadyReported(X509* certificate) const {
        for (const X509Ptr& seen : reported) {
            if (X509_cmp(seen.get(), certificate) == 0) {
                return true;
            }
        }
        return false;
    }

    // The verdict of OpenSSL's chain check for one certificate of the chain; the answer is the verdict,
    // unless the request's peer check refuses the server's own certificate.
    bool Verify(bool preverified, X509_STORE_CTX* store) {
        // OpenSSL calls this for each depth, down to 0 when the chain passes, and at any failing
        // depth. own is always the server's certificate, so the hooks see it once, either at depth
        // 0 or at the first failure.
        X509* own = X509_STORE_CTX_get0_cert(store);
        const bool lastCall = !preverified || X509_STORE_CTX_get_error_depth(store) == 0;
        if (!own || !lastCall || AlreadyReported(own)) {
            return preverified;
        }
        X509_up_ref(own);
        reported.emplace_back(own);
        try {
            if (client.OnCertificateValidate) {
                client.OnCertificateValidate(own, preverified);
            }
            // PeerCheck is asked only about a chain that passed. Its refusal sets the application
            // error, so the handshake fails with that reason.
            if (preverified && request.PeerCheck && !request.PeerCheck(own)) {
                X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
                return false;
            }
        } catch (...) {
            // Returning false stops the handshake; the stored exception replaces libcurl's result
            // in Execute.
            hookError = std::current_exception();
            return false;
        }
        return preverified;
    }
};

// Curl() may throw from these initialisers; Execute turns that into a Connection failure.
struct THttpClient::Handles {
    CURL* easy = Curl().easy_init();
    CURLM* multi = Curl().multi_init();
    Transfer* current = nullptr;

    ~Handles() {
        current = nullptr;
        Curl().easy_cleanup(easy);
        Curl().multi_cleanup(multi);
    }

    // SSL, then its SSL_CTX, then the Handles kept there, then current. The answer is null between
    // requests or for a context this client did not set up.
    static Transfer* CurrentOf(const SSL* ssl) {
        if (!ssl) {
            return nullptr;
        }
        auto* handles = static_cast<Handles*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), SslContextIndex()));
        return handles ? handles->current : nullptr;
    }

    static int VerifyCallback(int preverified, X509_STORE_CTX* store) {
        auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
        Transfer* transfer = CurrentOf(ssl);
        // With no request under way, OpenSSL's own verdict stands.
        return transfer ? (transfer->Verify(preverified != 0, store) ? 1 : 0) : preverified;
    }

    static void InfoCallback(const SSL* ssl, int where, int value) {
        if (!(where & SSL_CB_ALERT)) {
            return;
        }
        // value carries the description in its low byte and the level in the next one.
        // close_notify is an ordinary shutdown and is not reported.
        const int description = value & 0xff;
        Transfer* transfer = CurrentOf(ssl);
        if (description == SSL3_AD_CLOSE_NOTIFY || !transfer || !transfer->client.OnSslError) {
            return;
        }
        try {
            transfer->client.OnSslError(transfer->client, description, (value >> 8) == SSL3_AL_FATAL,
                                        (where & SSL_CB_READ) != 0);
        } catch (...) {
            transfer->hookError = std::current_exception();
        }
    }

    // Every new TLS connection: the installation's CAs join the system store, and the hooks are installed.
    static CURLcode SslContextHook(CURL*, void* context, void* userData) {
        auto* ssl = static_cast<SSL_CTX*>(context);
        auto* handles = static_cast<Handles*>(userData);
        // Set on each new context, so the callbacks of any connection can find these Handles.
        SSL_CTX_set_ex_data(ssl, SslContextIndex(), handles);
        if (handles->current && !handles->current->trustedCaFile.empty()) {
            const std::string& file = handles->current->trustedCaFile;
            // The file adds to the system store. If it cannot be read, the failure is logged and
            // the request continues with the system store only.
            if (X509_STORE_load_file(SSL_CTX_get_cert_store(ssl), file.c_str()) != 1) {
                ERR_clear_error();
                WriteLogLine("THttpClient : the trusted CA file " + file +
                             " cannot be read; only the system store is trusted");
            }
        }
        SSL_CTX_set_verify(ssl, SSL_VERIFY_PEER, VerifyCallback);
        SSL_CTX_set_info_callback(ssl, InfoCallback);
        return CURLE_OK;
    }

    // Answering less than size*count makes libcurl end the transfer with a write error, and the
    // two flags tell Execute why. With MaxAnswerBytes 1000 and chunks of 600, the first chunk is
    // written and the second stops the transfer.
    static size_t WriteBody(char* data, size_t size, size_t count, void* user) {
        auto* transfer = static_cast<Transfer*>(user);
        transfer->Activity();
        transfer->received += size * count;
        if (transfer->received > transfer->request.MaxAnswerBytes) {
            transfer->answerTooLarge = true;
            return 0;
        }
        transfer->body.write(data, static_cast<std::streamsize>(size * count));
        if (!transfer->body) {
            transfer->bodyWriteFailed = true;
            return 0;
        }
        return size * count;
    }

    static size_t WriteHeader(char* data, size_t size, size_t count, void* user) {
        auto* transfer = static_cast<Transfer*>(user);
        transfer->Activity();
        const std::string_view line = TrimLineEnd(std::string_view(data, size * count));
        if (line.starts_with("HTTP/")) {
            // A new answer begins (after a redirection, a challenge or the proxy's CONNECT answer): only the
            // final one's lines are kept.
            transfer->response.Headers.Clear();
            transfer->response.StatusText = StatusTextOf(line);
        } else if (!line.empty()) {
            transfer->response.Headers.AddLine(line);
        }
        return size * count;
    }

    static size_t ReadBody(char* buffer, size_t size, size_t count, void* user) {
        auto* transfer = static_cast<Transfer*>(user);
        const std::string& body = transfer->request.Body;
        // Serves Body from the offset reached. With a 10-byte body and a 4-byte buffer the calls
        // give 4, 4, 2 and then 0, which ends the upload.
        const std::size_t length = std::min(size * count, body.size() - transfer->uploaded);
        std::memcpy(buffer, body.data() + transfer->uploaded, length);
        transfer->uploaded += length;
        transfer->Activity();
        // The last byte handed over moves the idle watchdog to the receive limit.
        if (transfer->uploaded == body.size()) {
            transfer->phase = Transfer::Phase::Receiving;
        }
        return length;
    }

    static int SeekBody(void* user, curl_off_t offset, int origin) {
        auto* transfer = static_cast<Transfer*>(user);
        // Only absolute offsets within the body can be set, the end included, for libcurl's rewind
        // before it sends the body again.
        if (origin != SEEK_SET || offset < 0 || static_cast<std::size_t>(offset) > transfer->request.Body.size()) {
            return CURL_SEEKFUNC_CANTSEEK;
        }
        transfer->uploaded = static_cast<std::size_t>(offset);
        return CURL_SEEKFUNC_OK;
    }

    // The connection stands and the request is about to go: the idle watchdogs start.
    static int RequestStarts(void* user, char*, char*, int, int) {
        auto* transfer = static_cast<Transfer*>(user);
        transfer->Activity();
        // Only a POST with body bytes left waits on the send limit; every other request goes
        // straight to Receiving.
        const bool uploading = transfer->request.Method == THttpMethod::Post && !transfer->request.Body.empty() &&
                               transfer->uploaded < transfer->request.Body.size();
        transfer->phase = uploading ? Transfer::Phase::Sending : Transfer::Phase::Receiving;
        return CURL_PREREQFUNC_OK;
    }
};

// The handles are made by the first transfer: a client that never fetches never loads libcurl.
THttpClient::THttpClient() = default;

// Defaulted here, where Handles is a complete type for the unique_ptr.
THttpClient::~THttpClient() = default;

THttpResponse THttpClient::Execute(const THttpRequest& request, std::ostream& body) {
    // The library's text goes to the log, without the passwords it may quote; the user gets the program's own.
    const auto fail = [&](THttpFailure kind, std::string reason) {
        // Each configured password is masked in libcurl's text before it reaches the log or the
        // exception; the address's own password is masked by MaskUrlPassword.
        for (const std::string* secret : {&Password, &HttpProxy.Password, &WebTunnel.Password, &SystemProxyPassword}) {
            ReplaceAll(reason, *secret);
        }
        WriteLogLine("THttpClient : " + MaskUrlPassword(request.Address) + " : " + reason);
        return THttpError(kind, std::move(reason));
    };
    Transfer transfer(*this, request, body);
    // Read at each request; SslContextHook finds it through current.
    if (std::optional<std::string> file = ReadInstallationValue(kInstallationTrustedCaFile)) {
        transfer.trustedCaFile = *file;
    }

    if (!handles_) {
        try {
            auto handles = std::make_unique<Handles>();
            if (!handles->easy || !handles->multi) {
                throw fail(THttpFailure::Connection, "libcurl cannot create its handles");
            }
            handles_ = std::move(handles);
        } catch (const THttpError&) {
            // Caught first so that it passes on unchanged; only the other QOException failures,
            // such as a library that will not load, become Connection failures.
            throw;
        } catch (const QOException& e) {
            throw fail(THttpFailure::Connection, e.what());
        }
    }
    CURL* easy = handles_->easy;
    // The previous request's options go, while libcurl keeps its open connections for reuse.
    Curl().easy_reset(easy);
    // libcurl writes its detailed message here on failure. The array outlives the loop, and the
    // next request resets the option.
    char errorText[CURL_ERROR_SIZE] = {};
    Curl().easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    Curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    Curl().easy_setopt(easy, CURLOPT_URL, request.Address.c_str());
    Curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, kProtocols.data());
    // A redirection never leaves TLS once a request began with it.
    const bool secure = StartsText("https://", request.Address);
    // Together with secure, this means an https request can be redirected only to https, while an
    // http one can reach either.
    Curl().easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? kSecureProtocols.data() : kProtocols.data());
    // Only GET follows redirects; any other method gets the 3xx answer as its result.
    const bool followRedirects = FollowRedirects && request.Method == THttpMethod::Get;
    Curl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, followRedirects ? 1L : 0L);
    Curl().easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirections);

    // Verification is always on; TrustedCaFile is read at every connection, so the CA store is not cached.
    Curl().easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    Curl().easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    Curl().easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // A zero time-out stops libcurl from caching the CA store between connections.
    Curl().easy_setopt(easy, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    if (SystemStoreHasHashedFolder(easy)) {
        // A null CAINFO leaves only the hashed folder in use.
        Curl().easy_setopt(easy, CURLOPT_CAINFO, nullptr);
    }
    Curl().easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &Handles::SslContextHook);
    // Handles, not the Transfer, is given because it outlives each request; current says which
    // request a connection serves.
    Curl().easy_setopt(easy, CURLOPT_SSL_CTX_DATA, handles_.get());
    // A new connection without session resumption forces a full handshake, so the verify callback
    // and PeerCheck run for this request.
    if (request.CollectPeerCertificate || request.PeerCheck) {
        Curl().easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        Curl().easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    }

    // A negative connect time-out becomes 0, which libcurl treats as its default.
    Curl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max(Timeouts.Connect, 0)));
    // Below BytesPerSecond for Seconds in a row, libcurl ends the transfer with
    // CURLE_OPERATION_TIMEDOUT, which FailureOf maps to TimedOut.
    Curl().easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, request.LowSpeed.BytesPerSecond);
    Curl().easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, request.LowSpeed.Seconds);

    // Each scheme goes only through its own slot.
    const TProxySlot& slot = secure ? WebTunnel : HttpProxy;
    // https goes through WebTunnel with a CONNECT tunnel; http goes through HttpProxy, which
    // forwards the request as it is.
    if (slot.Enabled) {
        Curl().easy_setopt(easy, CURLOPT_PROXY, slot.Host.c_str());
        Curl().easy_setopt(easy, CURLOPT_PROXYPORT, static_cast<long>(slot.Port));
        Curl().easy_setopt(easy, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        Curl().easy_setopt(easy, CURLOPT_HTTPPROXYTUNNEL, secure ? 1L : 0L);
        const long authentication = CurlProxyAuthentication(slot.Authentication);
        if (authentication != CURLAUTH_NONE) {
            Curl().easy_setopt(easy, CURLOPT_PROXYUSERNAME, slot.UserName.c_str());
            Curl().easy_setopt(easy, CURLOPT_PROXYPASSWORD, slot.Password.c_str());
            Curl().easy_setopt(easy, CURLOPT_PROXYAUTH, authentication);
        }
    } else if (!UseSystemProxy) {
        // An empty proxy turns off any proxy libcurl would otherwise take from the environment.
        Curl().easy_setopt(easy, CURLOPT_PROXY, "");
    } else if (!SystemProxyUserName.empty()) {
        // The system proxy itself is left to libcurl; only its credentials are set, always as
        // Basic.
        Curl().easy_setopt(easy, CURLOPT_PROXYUSERNAME, SystemProxyUserName.c_str());
        Curl().easy_setopt(easy, CURLOPT_PROXYPASSWORD, SystemProxyPassword.c_str());
        Curl().easy_setopt(easy, CURLOPT_PROXYAUTH, CURLAUTH_BASIC);
    }

    // Basic only, so the credentials go with the first request and no challenge round is needed.
    if (!UserName.empty()) {
        Curl().easy_setopt(easy, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        Curl().easy_setopt(easy, CURLOPT_USERNAME, UserName.c_str());
        Curl().easy_setopt(easy, CURLOPT_PASSWORD, Password.c_str());
    }

    struct SlistDeleter {
        void operator()(curl_slist* list) const { Curl().slist_free_all(list); }
    };
    std::unique_ptr<curl_slist, SlistDeleter> headerList;
    // The client's ExtraHeaders go in before the request's own headers.
    for (const THttpHeaders* headers : std::array<const THttpHeaders*, 2>{&ExtraHeaders, &request.Headers}) {
        for (const THttpHeader& header : *headers) {
            // "Name;" is libcurl's form of a header with an empty value ("Name:" would remove it).
            const std::string line = header.Value.empty() ? header.Name + ";" : header.Name + ": " + header.Value;
            curl_slist* appended = Curl().slist_append(headerList.get(), line.c_str());
            if (!appended) {
                throw fail(THttpFailure::Connection, "out of memory");
            }
            // The list head is handed over without a free. When an append fails, the list built so
            // far is still owned and freed.
            headerList.release();
            headerList.reset(appended);
        }
    }
    // The list must outlive the transfer; detach, declared later, is destroyed first and removes
    // the handle before the list is freed.
    Curl().easy_setopt(easy, CURLOPT_HTTPHEADER, headerList.get());

    if (request.Method == THttpMethod::Post) {
        Curl().easy_setopt(easy, CURLOPT_POST, 1L);
        // The size is given up front, so libcurl sends Content-Length and the body through
        // ReadBody without chunking.
        Curl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.Body.size()));
        Curl().easy_setopt(easy, CURLOPT_READFUNCTION, &Handles::ReadBody);
        Curl().easy_setopt(easy, CURLOPT_READDATA, &transfer);
        Curl().easy_setopt(easy, CURLOPT_SEEKFUNCTION, &Handles::SeekBody);
        Curl().easy_setopt(easy, CURLOPT_SEEKDATA, &transfer);
    }
    Curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Handles::WriteBody);
    Curl().easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    Curl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Handles::WriteHeader);
    Curl().easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    Curl().easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Handles::RequestStarts);
    Curl().easy_setopt(easy, CURLOPT_PREREQDATA, &transfer);

    CURLM* multi = handles_->multi;
    if (Curl().multi_add_handle(multi, easy) != CURLM_OK) {
        throw fail(THttpFailure::Connection, "the request cannot start");
    }
    // current is set only once the handle is in the multi. detach clears it and removes the handle
    // on every exit, throws included.
    handles_->current = &transfer;
    const ScopeExit detach([this] {
        Curl().multi_remove_handle(handles_->multi, handles_->easy);
        handles_->current = nullptr;
    });

    // The client's own wait loop: the send and receive time-outs are idle watchdogs over the bytes moved,
    // the deadline a limit on the whole request.
    const Clock::time_point start = Clock::now();
    // Each round checks the deadline, lets libcurl move, checks the idle limit and then waits at
    // most kWaitStepMs. A Deadline of 0 or less fails in the first round.
    for (;;) {
        if (Clock::now() - start >= std::chrono::milliseconds(request.Deadline)) {
            throw fail(THttpFailure::TimedOut,
                       "Time-out: the request did not end within " + std::to_string(request.Deadline) + " ms");
        }
        int running = 0;
        const CURLMcode performed = Curl().multi_perform(multi, &running);
        if (performed != CURLM_OK) {
            throw fail(THttpFailure::Connection, Curl().multi_strerror(performed));
        }
        // No running transfer: the request ended, with success or failure, and its result waits in
        // the message queue.
        if (running == 0) {
            break;
        }
        const int idleLimit = transfer.phase == Transfer::Phase::Sending     ? Timeouts.Send
                              : transfer.phase == Transfer::Phase::Receiving ? Timeouts.Receive
                                                                             : 0;
        const Clock::time_point now = Clock::now();
        // With a Receive limit of 30000, thirty seconds without a byte ends the request within one
        // more wait step.
        if (idleLimit > 0 && now - transfer.lastActivity >= std::chrono::milliseconds(idleLimit)) {
            throw fail(THttpFailure::TimedOut,
                       std::string(transfer.phase == Transfer::Phase::Sending ? "Send" : "Receive") +
                           " time-out: nothing moved for " + std::to_string(idleLimit) + " ms");
        }
        Curl().multi_poll(multi, nullptr, 0, kWaitStepMs, nullptr);
    }

    CURLcode result = CURLE_OK;
    int queued = 0;
    // The whole queue is drained, but only this handle's result is kept.
    while (CURLMsg* message = Curl().multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
            result = message->data.result;
        }
    }
    // A hook's exception wins over libcurl's result, which then only reflects the aborted
    // handshake.
    if (transfer.hookError) {
        std::rethrow_exception(transfer.hookError);
    }
    if (result != CURLE_OK) {
        // Both callback flags are checked before libcurl's text, which reports either case only as
        // a write error.
        if (transfer.answerTooLarge) {
            throw fail(THttpFailure::AnswerTooLarge,
                       "The answer is larger than " + std::to_string(request.MaxAnswerBytes) + " bytes");
        }
        if (transfer.bodyWriteFailed) {
            throw fail(THttpFailure::Connection, "the answer cannot be stored");
        }
        // The error buffer is preferred for its detail; easy_strerror gives only the code's
        // generic text.
        const std::string text = errorText[0] != '\0' ? std::string(errorText) : Curl().easy_strerror(result);
        throw fail(FailureOf(result, text), text);
    }
    long status = 0;
    // Any status is returned as it came; a non-2xx answer is not an error here.
    Curl().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    transfer.response.Status = static_cast<int>(status);
    return std::move(transfer.response);
}

// Only an unreadable status line becomes an answer, with kUnreadableHttpStatus and no headers;
// every other failure propagates.
THttpResponse ExecuteReadingAnyStatus(THttpClient& client, const THttpRequest& request, std::ostream& body) {
    try {
        return client.Execute(request, body);
    } catch (const THttpError& error) {
        if (error.Kind() != THttpFailure::UnreadableStatus) {
            throw;
        }
    }
    THttpResponse unreadable;
    unreadable.Status = kUnreadableHttpStatus;
    return unreadable;
}

// libcurl is loaded on the first transfer (services/transport/curl_library.h), so start-up has nothing to do.
void HttpClientStartUp() {}

// Ends libcurl's global state when it was loaded; the library itself stays mapped.
void HttpClientShutDown() {
    ReleaseCurl();
}

} // namespace qo
