/*
 * Runs a fake broker on a background thread: it accepts one connection at a time on a Unix socket,
 * reads length-prefixed frames, decodes each payload with its own reader, records the request and
 * answers as the handler or the greeting setting says. A single byte written into the wake pipe
 * stops the thread, and since that byte is never read, every later poll still sees it. Counters
 * and the request list share one mutex, with a condition variable for waiters.
 */
#include "support/test_broker.h"

#include "common/session_environment.h"
#include "core/settings/setting_links.h"
#include "devices/terminal_server/socket_broker.h"
#include "devices/terminal_server/terminal_server.h"
#include "support/unprivileged_child.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qo::test {

namespace {

// Reads exactly count bytes, or answers false on the end of the connection, an error or a wake-up.
bool ReadExactly(int fd, int wake, char* into, std::size_t count) {
    // poll waits without a time limit for data or the wake pipe; a pending wake wins even when
    // data is waiting, and recv answering 0 means the peer closed.
    for (std::size_t got = 0; got < count;) {
        pollfd entries[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0) {
            return false;
        }
        if (entries[1].revents != 0) {
            return false;
        }
        const ssize_t read = ::recv(fd, into + got, count - got, 0);
        if (read <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(read);
    }
    return true;
}

void WriteAll(int fd, const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE; the write then
        // just stops.
        const ssize_t written = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (written <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(written);
    }
}

// Example: 7 gives the bytes 00 00 00 07.
std::string BigEndian32(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

// The protocol read from its description, independently of the program's writer.
class PayloadReader {
public:
    explicit PayloadReader(const std::string& payload) : bytes_(payload) {}

    bool Ok() const { return ok_; }
    bool AtEnd() const { return at_ == bytes_.size(); }
    // Reads width bytes as a big-endian number, so 01 02 gives 258; running past the end clears
    // ok_ for good and yields 0.
    std::uint64_t Unsigned(std::size_t width) {
        if (at_ + width > bytes_.size()) {
            ok_ = false;
            return 0;
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            value = (value << 8) | static_cast<unsigned char>(bytes_[at_++]);
        }
        return value;
    }
    // A text is a 4-byte big-endian length followed by that many bytes.
    std::string Text() {
        const auto length = static_cast<std::size_t>(Unsigned(4));
        if (!ok_ || at_ + length > bytes_.size()) {
            ok_ = false;
            return {};
        }
        std::string text = bytes_.substr(at_, length);
        at_ += length;
        return text;
    }

private:
    // Holds a reference, so the payload must outlive the reader.
    const std::string& bytes_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

BrokerRequest Decode(const std::string& payload) {
    BrokerRequest request;
    request.Payload = payload;
    PayloadReader reader(payload);
    // The first byte picks the kind: 0 hello, 1 execute, 2 unload all; any other leaves Unknown.
    switch (reader.Unsigned(1)) {
    case 0:
        request.kind = BrokerRequest::Hello;
        request.Greeting = reader.Text();
        break;
    case 1: {
        request.kind = BrokerRequest::Execute;
        request.ProgID = reader.Text();
        request.MethodName = reader.Text();
        request.Option = reader.Unsigned(1) != 0;
        const auto count = reader.Unsigned(4);
        // The Ok check ends the loop once the payload runs short, whatever count claimed.
        for (std::uint64_t i = 0; i < count && reader.Ok(); ++i) {
            const char type = static_cast<char>(reader.Unsigned(1));
            std::string value;
            switch (type) {
            case 'b':
                value = std::to_string(reader.Unsigned(1));
                break;
            case 'h':
                // The cast keeps the sign: FF FB becomes -5.
                value = std::to_string(static_cast<std::int16_t>(reader.Unsigned(2)));
                break;
            case 'i':
                value = std::to_string(static_cast<std::int32_t>(reader.Unsigned(4)));
                break;
            case 'l':
                value = std::to_string(static_cast<std::int64_t>(reader.Unsigned(8)));
                break;
            case 's':
                value = reader.Text();
                break;
            default:
                // An unknown type byte leaves the rest unreadable, so decoding stops here.
                request.kind = BrokerRequest::Unknown;
                return request;
            }
            request.Arguments.push_back(std::string(1, type) + ":" + value);
        }
        break;
    }
    case 2:
        request.kind = BrokerRequest::UnloadAll;
        break;
    default:
        break;
    }
    // A short or over-long payload makes the whole request Unknown, though Payload still holds its
    // bytes.
    if (!reader.Ok() || !reader.AtEnd()) {
        request.kind = BrokerRequest::Unknown;
    }
    return request;
}

} // namespace

std::string TestBroker::SocketPath() {
    return std::string(std::getenv("XDG_RUNTIME_DIR")) + "/orvanta/qoca-broker.sock";
}

TestBroker::TestBroker(Handler handler, bool listenUnprivileged) : handler_(std::move(handler)) {
    const std::string path = SocketPath();
    // The socket's folder is made and narrowed to 0700, and a leftover socket file is removed
    // because bind fails on an existing path.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
    ::unlink(path.c_str());
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        throw std::runtime_error("the test broker cannot bind " + path);
    }
    const int listener = listener_;
    const bool listening = listenUnprivileged ? RunUnprivileged([listener] { return ::listen(listener, 8) == 0; })
                                              : ::listen(listener_, 8) == 0;
    if (!listening || ::pipe2(wake_, O_CLOEXEC) != 0) {
        throw std::runtime_error("the test broker cannot listen on " + path);
    }
    // The thread starts last, once listener_ and wake_ are ready, since Serve uses both.
    thread_ = std::thread([this] { Serve(); });
}

TestBroker::~TestBroker() {
    const char stop = 1;
    // Waking the thread and joining it before closing the descriptors keeps Serve from polling
    // closed ones.
    [[maybe_unused]] const ssize_t written = ::write(wake_[1], &stop, 1);
    thread_.join();
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
    ::unlink(SocketPath().c_str());
}

void TestBroker::Serve() {
    for (;;) {
        pollfd entries[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // Connections are served one after another on this thread; a further client waits in the
        // listen backlog of 8 until the current one ends.
        if (::poll(entries, 2, -1) < 0 || entries[1].revents != 0) {
            return;
        }
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            continue;
        }
        {
            const std::lock_guard lock(mutex_);
            ++connections_;
        }
        const bool goOn = ServeConnection(connection);
        ::close(connection);
        {
            const std::lock_guard lock(mutex_);
            // Counted after the close, so WaitForClosedConnections returns only once the client
            // can see the connection ended.
            ++closedConnections_;
        }
        changed_.notify_all();
        if (!goOn) {
            return;
        }
    }
}

// Answers false when the broker is told to stop.
bool TestBroker::ServeConnection(int fd) {
    for (;;) {
        char header[4];
        // A failed header read is either the client leaving or a wake-up; polling the wake pipe
        // with a zero timeout tells them apart, answering false only when the stop byte is there.
        if (!ReadExactly(fd, wake_[0], header, sizeof header)) {
            pollfd wake{wake_[0], POLLIN, 0};
            return ::poll(&wake, 1, 0) == 0;
        }
        // Example: header 00 00 01 02 announces a 258-byte payload.
        const std::uint32_t length = (std::uint32_t{static_cast<unsigned char>(header[0])} << 24) |
                                     (std::uint32_t{static_cast<unsigned char>(header[1])} << 16) |
                                     (std::uint32_t{static_cast<unsigned char>(header[2])} << 8) |
                                     std::uint32_t{static_cast<unsigned char>(header[3])};
        std::string payload(length, '\0');
        if (!ReadExactly(fd, wake_[0], payload.data(), payload.size())) {
            // A payload cut short drops the connection but the broker keeps serving; a wake-up
            // seen here is caught by the next poll in Serve.
            return true;
        }
        const BrokerRequest request = Decode(payload);
        {
            const std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        changed_.notify_all();
        BrokerReply reply;
        // Hellos never reach the handler; they get the greeting setting with the text QOTS/1.
        if (request.kind == BrokerRequest::Hello) {
            const std::lock_guard lock(mutex_);
            reply = BrokerReply{greeting_, "QOTS/1"};
        } else {
            reply = handler_(request);
        }
        switch (reply.action) {
        case BrokerReply::CloseConnection:
            return true;
        case BrokerReply::Silent:
            continue;
        case BrokerReply::OversizeFrame:
            // Only a length header announcing 1,048,577 bytes is sent, with no body after it.
            WriteAll(fd, BigEndian32(1024 * 1024 + 1));
            continue;
        case BrokerReply::Ok:
        case BrokerReply::Error: {
            // The answer is a status byte (0 Ok, 1 Error) plus a length-prefixed text, itself
            // framed by a length: Ok with "hi" goes out as 00 00 00 07, 00, 00 00 00 02, h, i.
            std::string answer(1, reply.action == BrokerReply::Ok ? '\0' : '\1');
            answer += BigEndian32(static_cast<std::uint32_t>(reply.text.size())) + reply.text;
            WriteAll(fd, BigEndian32(static_cast<std::uint32_t>(answer.size())) + answer);
            continue;
        }
        }
    }
}

void TestBroker::SetGreeting(BrokerReply::Action action) {
    const std::lock_guard lock(mutex_);
    greeting_ = action;
}

std::vector<BrokerRequest> TestBroker::Requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> TestBroker::Journal() const {
    std::vector<std::string> journal;
    for (const BrokerRequest& request : Requests()) {
        if (request.kind == BrokerRequest::Execute) {
            // substr(2) drops the type prefix, so a first argument "s:doc" gives "Name(doc)", and
            // no arguments give "Name()".
            const std::string first = request.Arguments.empty() ? "" : request.Arguments.front().substr(2);
            journal.push_back(request.MethodName + "(" + first + ")");
        }
    }
    return journal;
}

int TestBroker::Connections() const {
    const std::lock_guard lock(mutex_);
    return connections_;
}

bool TestBroker::WaitForClosedConnections(int count) {
    std::unique_lock lock(mutex_);
    // The predicate guards against spurious wake-ups; after 30 seconds the answer is false.
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return closedConnections_ >= count; });
}

RemoteSessionEnvironment::RemoteSessionEnvironment() {
    ::setenv("SSH_CONNECTION", "192.0.2.7 50022 192.0.2.1 22", 1);
    TerminalServerStartUp();
    SettingLinks().RemoteSessionWithBroker = IsRemoteSessionWithBroker;
    // The three timeouts become 300, 300 and 600 milliseconds.
    SharedSocketBroker().SetTimeouts({kShort, kShort, 2 * kShort});
}

RemoteSessionEnvironment::~RemoteSessionEnvironment() {
    // Teardown runs in the reverse order of the constructor.
    SharedSocketBroker().SetTimeouts({});
    SettingLinks().RemoteSessionWithBroker = nullptr;
    TerminalServerShutDown();
    ::unsetenv("SSH_CONNECTION");
}

} // namespace qo::test
