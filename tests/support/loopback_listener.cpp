/*
 * Backs the tests' raw TCP peers. The constructor opens a loopback socket on a kernel-chosen port,
 * Accept hands out connections until Stop, and WaitReadable lets any thread block on a descriptor
 * and still return when Stop writes to the pipe.
 */
#include "support/loopback_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace qo::test {

bool WaitReadable(int fd, int stopFd) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    // The stop pipe wins even when fd is readable too. Its byte is never read, so the pipe stays
    // readable and every later wait also ends at once.
    return ::poll(fds, 2, -1) > 0 && !(fds[1].revents & POLLIN);
}

LoopbackListener::LoopbackListener(const char* peer) {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    // sin_port stays zero from the value-initialisation, so bind takes an ephemeral port, which
    // getsockname reads back.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket_, 16) != 0 || ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        if (socket_ >= 0) {
            ::close(socket_);
        }
        throw std::runtime_error(std::string(peer) + ": cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener() {
    ::close(socket_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
}

int LoopbackListener::Accept() {
    while (WaitReadable(socket_, stopPipe_[0])) {
        const int client = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept4 with no stop pending loops back to wait again.
        if (client >= 0) {
            return client;
        }
    }
    return -1;
}

void LoopbackListener::Stop() {
    (void)::write(stopPipe_[1], "x", 1);
}

} // namespace qo::test
