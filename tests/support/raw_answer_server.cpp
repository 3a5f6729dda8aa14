#include "support/raw_answer_server.h"

#include "common/text_utils.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <stdexcept>

namespace qo::test {

namespace {

// Waits for input on fd or for the stop pipe; false when stopping.
bool WaitReadable(int fd, int stopFd) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    return ::poll(fds, 2, -1) > 0 && !(fds[1].revents & POLLIN);
}

// The Content-Length of a request head; 0 without one.
std::size_t ContentLength(std::string_view head) {
    for (std::size_t line = head.find("\r\n"); line != std::string_view::npos; line = head.find("\r\n", line + 2)) {
        const std::string_view rest = head.substr(line + 2);
        constexpr std::string_view kName = "content-length:";
        if (StartsText(kName, rest)) {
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
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        throw std::runtime_error("RawAnswerServer: cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

RawAnswerServer::~RawAnswerServer() {
    (void)::write(stopPipe_[1], "x", 1);
    thread_.join();
    ::close(listener_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
}

std::string RawAnswerServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void RawAnswerServer::Serve() {
    while (WaitReadable(listener_, stopPipe_[0])) {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        std::string request;
        std::size_t headEnd = std::string::npos;
        char buffer[4096];
        while (WaitReadable(client, stopPipe_[0])) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) {
                break;
            }
            request.append(buffer, static_cast<std::size_t>(got));
            if (headEnd == std::string::npos) {
                headEnd = request.find("\r\n\r\n");
            }
            if (headEnd != std::string::npos &&
                request.size() >= headEnd + 4 + ContentLength(std::string_view(request).substr(0, headEnd))) {
                ++requests_;
                std::string_view rest = answer_;
                while (!rest.empty()) {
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
