/*
 * Runs the raw-answer server's accept loop on a thread of its own. Each connection is read until
 * the head's end and the declared body have arrived; the request is then counted, answered with
 * the fixed bytes and the connection closed. The reads wait on the listener's stop descriptor as
 * well as on the client, and the destructor stops the listener before joining the thread.
 */
#include "support/raw_answer_server.h"

#include "common/text_utils.h"

#include <sys/socket.h>
#include <unistd.h>

#include <charconv>

namespace qo::test {

namespace {

// The Content-Length of a request head; 0 without one.
std::size_t ContentLength(std::string_view head) {
    // Each CRLF found starts a header line, so the request line itself is never matched.
    for (std::size_t line = head.find("\r\n"); line != std::string_view::npos; line = head.find("\r\n", line + 2)) {
        const std::string_view rest = head.substr(line + 2);
        constexpr std::string_view kName = "content-length:";
        if (StartsText(kName, rest)) {
            // For the last header, find answers npos and substr takes the rest of the head;
            // from_chars leaves length at 0 when the value has no leading digits, e.g.
            // "Content-Length: 12" gives 12 but "Content-Length: x" counts as no body.
            const std::string_view value = Trim(rest.substr(kName.size(), rest.find("\r\n") - kName.size()));
            std::size_t length = 0;
            std::from_chars(value.data(), value.data() + value.size(), length);
            return length;
        }
    }
    return 0;
}

} // namespace

RawAnswerServer::RawAnswerServer(std::string answer) : answer_(std::move(answer)) {
    thread_ = std::thread([this] { Serve(); });
}

RawAnswerServer::~RawAnswerServer() {
    listener_.Stop();
    thread_.join();
}

std::string RawAnswerServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(listener_.Port()) + path;
}

void RawAnswerServer::Serve() {
    // A negative descriptor from Accept ends the loop and so the thread.
    for (int client; (client = listener_.Accept()) >= 0;) {
        std::string request;
        std::size_t headEnd = std::string::npos;
        char buffer[4096];
        while (WaitReadable(client, listener_.StopDescriptor())) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) {
                break;
            }
            request.append(buffer, static_cast<std::size_t>(got));
            // The head's end is searched only until found, since the body may come in later reads:
            // a head ending at 100 with Content-Length 20 needs 124 bytes in all.
            if (headEnd == std::string::npos) {
                headEnd = request.find("\r\n\r\n");
            }
            if (headEnd != std::string::npos &&
                request.size() >= headEnd + 4 + ContentLength(std::string_view(request).substr(0, headEnd))) {
                // Counted before sending, so Requests() may already include a request whose answer
                // is still being written.
                ++requests_;
                std::string_view rest = answer_;
                while (!rest.empty()) {
                    // MSG_NOSIGNAL keeps a peer that has closed from raising SIGPIPE; partial
                    // sends loop on what remains.
                    const ssize_t sent = ::send(client, rest.data(), rest.size(), MSG_NOSIGNAL);
                    if (sent <= 0) {
                        break;
                    }
                    rest.remove_prefix(static_cast<std::size_t>(sent));
                }
                break;
            }
        }
        ::close(client);
    }
}

} // namespace qo::test
