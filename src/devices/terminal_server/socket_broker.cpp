/*
 * Reaches a broker over a per-user Unix stream socket and trades length-prefixed frames with it.
 * Connect resolves the path through BrokerSocketPath, checks that the peer runs as the same user
 * and sends a greeting through Exchange. Execute and UnloadAllCOM each call Connect first, then
 * Exchange one request. Exchange sends a 4-byte big-endian length and the request, then reads a
 * reply of the same shape, with one deadline for both directions. A broker that let an answer time
 * out is set aside by the identity of its socket file, and Connect refuses it until that file is
 * replaced.
 */
#include "devices/terminal_server/socket_broker.h"

#include "common/env_var.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <type_traits>
#include <utility>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qo {

namespace {

using Clock = std::chrono::steady_clock;

// The broker's folder under $XDG_RUNTIME_DIR and the socket inside it; kGreeting is the text the
// hello request carries.
constexpr char kFolderName[] = "orvanta";
constexpr char kSocketName[] = "qoca-broker.sock";
constexpr char kGreeting[] = "QOTS/1";

// The first byte of every request body; a reply body starts with one of TReplyStatus.
enum TRequestKind : unsigned char { rkHello = 0, rkExecute = 1, rkUnloadAll = 2 };
enum TReplyStatus : unsigned char { rsOk = 0, rsError = 1 };

// Reads errno at once, so it must be called before anything else can change it.
std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// A folder of the user's own that nobody else may enter. Without followLink, a link is not a folder.
void CheckPrivateFolder(const std::string& folder, bool followLink) {
    struct stat status {};
    // stat follows a symbolic link to what it names; lstat reports the link itself, which then
    // fails the S_ISDIR test below.
    const int result = followLink ? ::stat(folder.c_str(), &status) : ::lstat(folder.c_str(), &status);
    if (result != 0) {
        throw EBrokerError(SystemError("No broker folder " + folder));
    }
    if (!S_ISDIR(status.st_mode)) {
        throw EBrokerError("The broker folder " + folder + " is not a folder");
    }
    if (status.st_uid != ::geteuid()) {
        throw EBrokerError("The broker folder " + folder + " belongs to another user");
    }
    // Any group or other permission bit, even read-only or execute-only, is refused: mode 0700
    // passes, 0750 does not.
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        throw EBrokerError("The broker folder " + folder + " is open to other users");
    }
}

// Writes the value most significant byte first, through its unsigned form, so a negative value
// goes out in two's complement: int16_t -2 gives FF FE, uint32_t 6 gives 00 00 00 06.
template <typename Integer> void AppendBigEndian(std::string& out, Integer value) {
    using Unsigned = std::make_unsigned_t<Integer>;
    const auto bits = static_cast<Unsigned>(value);
    for (int shift = (sizeof(Integer) - 1) * 8; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((bits >> shift) & 0xFF));
    }
}

// The inverse of AppendBigEndian for four bytes: 00 00 01 02 reads as 258.
std::uint32_t ReadBigEndian32(const unsigned char* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           std::uint32_t{bytes[3]};
}

// A text is its byte count as a 4-byte big-endian number followed by its bytes, with no
// terminator: "abc" becomes 00 00 00 03 'a' 'b' 'c'.
void AppendText(std::string& out, const std::string& text) {
    AppendBigEndian(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

// An argument is a one-letter tag and its value: 'b' one byte 0 or 1; 'h', 'i' and 'l' two, four
// and eight big-endian bytes; 's' a text as AppendText writes it. Every other alternative falls
// into the last branch, so it must convert to std::string.
void AppendArgument(std::string& out, const TBrokerArgument& argument) {
    std::visit(
        [&out](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, bool>) {
                out.push_back('b');
                out.push_back(value ? 1 : 0);
            } else if constexpr (std::is_same_v<T, std::int16_t>) {
                out.push_back('h');
                AppendBigEndian(out, value);
            } else if constexpr (std::is_same_v<T, std::int32_t>) {
                out.push_back('i');
                AppendBigEndian(out, value);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                out.push_back('l');
                AppendBigEndian(out, value);
            } else {
                out.push_back('s');
                AppendText(out, value);
            }
        },
        argument);
}

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Clamped to 0..60000 so the count fits the int that poll takes. A deadline 90 s away yields
    // 60000 now and, after that poll times out, about 30000 on WaitFor's next round.
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

// Waits for the socket to be ready; false when the deadline passed first.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    // Retries after EINTR, and after a poll that ended early because of the 60 s clamp, until the
    // deadline really passes.
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, MillisecondsLeft(deadline));
        // POLLHUP and POLLERR also count as ready; the send or recv that follows then reports the
        // failure.
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
        if (ready == 0 && Clock::now() >= deadline) {
            return false;
        }
    }
}

} // namespace

std::string BrokerSocketPath() {
    const std::string runtime = GetEnvVar("XDG_RUNTIME_DIR");
    if (runtime.empty()) {
        throw EBrokerError("No broker: XDG_RUNTIME_DIR is not set");
    }
    // The runtime folder itself may be a link (some systems link it elsewhere); ours is not followed.
    CheckPrivateFolder(runtime, true);
    // Adds a slash only when the runtime path lacks one, so a trailing slash in the variable does
    // not double it.
    const std::string folder = runtime + (runtime.back() == '/' ? "" : "/") + kFolderName;
    CheckPrivateFolder(folder, false);
    return folder + "/" + kSocketName;
}

bool TSocketBroker::TSocketFileIdentity::operator==(const TSocketFileIdentity& other) const {
    return Device == other.Device && Inode == other.Inode && Changed.tv_sec == other.Changed.tv_sec &&
           Changed.tv_nsec == other.Changed.tv_nsec;
}

void TSocketBroker::Connect() {
    if (socket_.IsOpen()) {
        // A broker that went away, or sent what nobody asked for, is reached afresh.
        pollfd entry{socket_.Get(), POLLIN, 0};
        // A zero-time poll that returns 0 means nothing is readable and the peer has not hung up,
        // so the open connection is kept. Unasked data, end of file or an error all lead to a
        // reconnect.
        if (::poll(&entry, 1, 0) == 0) {
            return;
        }
        socket_ = platform::UniqueFd();
    }
    const std::string path = BrokerSocketPath();
    // The change time tells a socket made anew apart from one whose freed inode number it was given.
    std::optional<TSocketFileIdentity> socketFile;
    // A missing socket file leaves socketFile empty, and the connect below then fails on its own.
    if (struct stat status{}; ::stat(path.c_str(), &status) == 0) {
        socketFile = TSocketFileIdentity{status.st_dev, status.st_ino, status.st_ctim};
    }
    // An empty socketFile never equals a recorded identity, so a socket file that cannot be read
    // is never refused here.
    if (setAside_ && socketFile == setAside_->Socket) {
        throw EBrokerError("The broker at " + path + " is asked again once its socket is replaced (" +
                           setAside_->Reason + ")");
    }
    // Any other file at the path counts as a new broker, so the old record goes before it is
    // tried.
    setAside_.reset();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path needs room for the terminating zero, which the memcpy below copies along; hence >=.
    if (path.size() >= sizeof(address.sun_path)) {
        throw EBrokerError("The broker socket path is too long: " + path);
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.IsOpen()) {
        throw EBrokerError(SystemError("No socket for the broker"));
    }
    // Non-blocking: a broker whose queue is full refuses rather than holding the GUI thread.
    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        throw EBrokerError(SystemError("The broker does not answer at " + path));
    }
    ucred peer{};
    socklen_t length = sizeof(peer);
    // SO_PEERCRED gives the credentials of the process listening at the other end.
    if (::getsockopt(fd.Get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
        throw EBrokerError(SystemError("The broker's user cannot be told"));
    }
    if (peer.uid != ::geteuid()) {
        throw EBrokerError("The broker socket " + path + " is served by another user (uid " + std::to_string(peer.uid) +
                           ")");
    }
    // reachedSocket_ is set before the greeting, so a greeting that times out lets DropSilent's
    // SetAside record this very socket file.
    socket_ = std::move(fd);
    reachedSocket_ = socketFile;
    std::string hello(1, static_cast<char>(rkHello));
    AppendText(hello, kGreeting);
    try {
        Exchange(hello, timeouts_.Greeting);
    } catch (const EBrokerError&) {
        socket_ = platform::UniqueFd();
        throw;
    }
}

// Only the arguments go; the ProgID, method name and option stay until they are set again.
void TSocketBroker::Clear() {
    arguments_.clear();
}

std::string TSocketBroker::Execute() {
    Connect();
    // Layout: kind byte 1, the ProgID text, the method-name text, one option byte, a 4-byte
    // argument count, then each argument as AppendArgument writes it.
    std::string request(1, static_cast<char>(rkExecute));
    AppendText(request, progId_);
    AppendText(request, methodName_);
    request.push_back(option_ ? 1 : 0);
    AppendBigEndian(request, static_cast<std::uint32_t>(arguments_.size()));
    for (const TBrokerArgument& argument : arguments_) {
        AppendArgument(request, argument);
    }
    return Exchange(request, timeouts_.Reply);
}

void TSocketBroker::UnloadAllCOM() {
    Connect();
    // The unload request is the kind byte alone, with its own, longer time-out.
    Exchange(std::string(1, static_cast<char>(rkUnloadAll)), timeouts_.Unload);
}

void TSocketBroker::SetAside(const std::string& reason) {
    // Without a known socket identity nothing is recorded, and the next Connect tries the broker
    // again.
    socket_ = platform::UniqueFd();
    if (reachedSocket_) {
        setAside_ = TSetAside{*reachedSocket_, reason};
    }
}

void TSocketBroker::Drop(const std::string& reason) {
    // Closing before the throw makes the next Connect open a fresh connection instead of reading
    // the rest of a broken exchange.
    socket_ = platform::UniqueFd();
    throw EBrokerError(reason);
}

void TSocketBroker::DropSilent(const std::string& reason) {
    // One that kept silent once would hold the GUI thread as long at every use.
    SetAside(reason);
    throw EBrokerError(reason);
}

std::string TSocketBroker::Exchange(const std::string& request, std::chrono::milliseconds timeout) {
    // The limit counts the request without its 4-byte length prefix.
    if (request.size() > kMaxFrameLength) {
        throw EBrokerError("The call is too long for the broker (" + std::to_string(request.size()) + " bytes)");
    }
    // One deadline covers sending and the whole reply, not each step.
    const Clock::time_point deadline = Clock::now() + timeout;
    std::string frame;
    AppendBigEndian(frame, static_cast<std::uint32_t>(request.size()));
    frame += request;
    // send may take only part of the frame, so the loop goes on from the first unsent byte.
    for (std::size_t sent = 0; sent < frame.size();) {
        if (!WaitFor(socket_.Get(), POLLOUT, deadline)) {
            DropSilent("The broker does not take the call");
        }
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE
        // signal.
        const ssize_t written = ::send(socket_.Get(), frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (written < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                continue;
            }
            Drop(SystemError("The connection to the broker broke"));
        }
        sent += static_cast<std::size_t>(written);
    }

    // Reads exactly count bytes; every other way out throws, since Drop and DropSilent never
    // return.
    const auto receive = [&](unsigned char* into, std::size_t count) {
        for (std::size_t received = 0; received < count;) {
            if (!WaitFor(socket_.Get(), POLLIN, deadline)) {
                DropSilent("The broker did not answer within " + std::to_string(timeout.count()) + " ms");
            }
            const ssize_t read = ::recv(socket_.Get(), into + received, count - received, 0);
            // A read of 0 is end of file: the broker closed before the whole reply came.
            if (read == 0) {
                Drop("The broker closed the connection");
            }
            if (read < 0) {
                if (errno == EAGAIN || errno == EINTR) {
                    continue;
                }
                Drop(SystemError("The connection to the broker broke"));
            }
            received += static_cast<std::size_t>(read);
        }
    };
    unsigned char header[4];
    receive(header, sizeof header);
    const std::uint32_t length = ReadBigEndian32(header);
    // Checked before the buffer is sized, so a bad header cannot make it allocate more than 1 MiB.
    if (length > kMaxFrameLength) {
        Drop("The broker's answer is too long (" + std::to_string(length) + " bytes)");
    }
    std::string reply(length, '\0');
    receive(reinterpret_cast<unsigned char*>(reply.data()), reply.size());

    const auto* bytes = reinterpret_cast<const unsigned char*>(reply.data());
    // A reply body is a status byte, then the text as AppendText writes it, and the text's length
    // must cover every byte left. An ok reply with text "12" is 7 bytes: 00, then 00 00 00 02,
    // then '1' '2'.
    if (reply.size() < 5 || (bytes[0] != rsOk && bytes[0] != rsError) ||
        ReadBigEndian32(bytes + 1) != reply.size() - 5) {
        Drop("The broker's answer is malformed");
    }
    std::string text = reply.substr(5);
    if (bytes[0] == rsError) {
        // An error reply keeps the connection open, and the broker's text becomes the message.
        throw EBrokerError(text);
    }
    return text;
}

TSocketBroker& SharedSocketBroker() {
    // Built on first use and kept until the program ends; SharedBroker hands out this same object
    // as an IBroker.
    static TSocketBroker broker;
    return broker;
}

IBroker& SharedBroker() {
    return SharedSocketBroker();
}

} // namespace qo
