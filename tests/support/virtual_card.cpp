#include "support/virtual_card.h"

#include <PCSC/winscard.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace qo::test {

namespace {

constexpr int kFirstPort = 35981;

bool ReadAll(int fd, char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t got = ::recv(fd, data, size, 0);
        if (got <= 0) {
            return false;
        }
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

void Send(int fd, const std::string& payload) {
    std::string message(2, '\0');
    message[0] = static_cast<char>(payload.size() >> 8);
    message[1] = static_cast<char>(payload.size() & 0xFF);
    message += payload;
    ::send(fd, message.data(), message.size(), MSG_NOSIGNAL);
}

// The readers that the service lists, or nothing when no service answers.
std::vector<std::string> ListedReaders(bool& serviceAnswers) {
    serviceAnswers = false;
    SCARDCONTEXT context = 0;
    if (SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context) != SCARD_S_SUCCESS) {
        return {};
    }
    serviceAnswers = true;
    std::vector<std::string> readers;
    DWORD size = 0;
    if (SCardListReaders(context, nullptr, nullptr, &size) == SCARD_S_SUCCESS) {
        std::string names(size, '\0');
        if (SCardListReaders(context, nullptr, names.data(), &size) == SCARD_S_SUCCESS) {
            for (std::size_t start = 0; start < names.size() && names[start] != '\0';) {
                const std::size_t end = names.find('\0', start);
                readers.push_back(names.substr(start, end - start));
                start = end + 1;
            }
        }
    }
    SCardReleaseContext(context);
    return readers;
}

} // namespace

std::string VirtualReaderName(int index) {
    return "qoca Virtual Reader 00 0" + std::to_string(index);
}

VirtualCard::VirtualCard(int reader, std::string atr, std::map<std::string, std::string> answers)
    : reader_(reader), atr_(std::move(atr)), answers_(std::move(answers)) {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(kFirstPort + reader));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socket_ < 0 || ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("the virtual reader " + std::to_string(reader) + " does not answer");
    }
    server_ = std::thread([this] { Serve(); });
    WaitForReaderState(VirtualReaderName(reader_), true);
}

VirtualCard::~VirtualCard() {
    if (socket_ >= 0) {
        Remove();
    }
}

void VirtualCard::Remove() {
    ::shutdown(socket_, SHUT_RDWR);
    server_.join();
    ::close(socket_);
    socket_ = -1;
    WaitForReaderState(VirtualReaderName(reader_), false);
}

void VirtualCard::Serve() {
    for (;;) {
        char length[2];
        if (!ReadAll(socket_, length, 2)) {
            return;
        }
        std::string payload(static_cast<unsigned char>(length[0]) << 8 | static_cast<unsigned char>(length[1]), '\0');
        if (!ReadAll(socket_, payload.data(), payload.size())) {
            return;
        }
        if (payload.size() == 1) {
            if (payload[0] == 4) {
                Send(socket_, atr_);
            }
            continue;
        }
        const auto answer = answers_.find(payload);
        if (answer != answers_.end() && answer->second.empty()) {
            ::shutdown(socket_, SHUT_RDWR);
            return;
        }
        Send(socket_, answer == answers_.end() ? std::string("\x6D\x00", 2) : answer->second);
    }
}

void WaitForReaderState(const std::string& reader, bool cardPresent) {
    SCARDCONTEXT context = 0;
    if (SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context) != SCARD_S_SUCCESS) {
        throw std::runtime_error("no smart-card service");
    }
    SCARD_READERSTATE state{};
    state.szReader = reader.c_str();
    state.dwCurrentState = SCARD_STATE_UNAWARE;
    LONG rv = SCARD_S_SUCCESS;
    for (int changes = 0; changes < 50; ++changes) {
        rv = SCardGetStatusChange(context, 30000, &state, 1);
        if (rv != SCARD_S_SUCCESS) {
            break;
        }
        const bool present = (state.dwEventState & SCARD_STATE_PRESENT) != 0;
        if (present == cardPresent) {
            break;
        }
        state.dwCurrentState = state.dwEventState & ~SCARD_STATE_CHANGED;
    }
    SCardReleaseContext(context);
    if (rv != SCARD_S_SUCCESS) {
        throw std::runtime_error("waiting for " + reader + " failed");
    }
}

void PcscTest::SetUp() {
    bool serviceAnswers = false;
    const std::vector<std::string> readers = ListedReaders(serviceAnswers);
    bool found = false;
    for (const std::string& reader : readers) {
        found = found || reader == VirtualReaderName(0);
    }
    if (found) {
        return;
    }
    const std::string reason = serviceAnswers ? "the smart-card service does not list " + VirtualReaderName(0)
                                              : "no smart-card service answers (test.sh starts the test pcscd)";
    const char* required = std::getenv("QOCA_REQUIRE_PCSC");
    if (required && std::string(required) == "1") {
        FAIL() << reason;
    }
    GTEST_SKIP() << reason;
}

} // namespace qo::test
