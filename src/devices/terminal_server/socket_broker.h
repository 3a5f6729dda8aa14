#pragma once

// The broker on the user's own Unix socket, $XDG_RUNTIME_DIR/orvanta/qoca-broker.sock. docs/architecture.md
// describes the protocol that a broker on the remote-desktop side speaks.

#include "devices/terminal_server/broker.h"
#include "platform/unique_fd.h"

#include <chrono>
#include <optional>
#include <string>

#include <sys/types.h>
#include <time.h>

namespace qo {

// The socket's path, when its folders are safe to use: $XDG_RUNTIME_DIR and its "orvanta" folder, each a
// folder of the user's own that no group or other user may enter. Raises EBrokerError naming what is wrong.
std::string BrokerSocketPath();

// How long the broker may take to answer: its greeting, a call (it answers every call at once, with "no data"
// while the client has none) and an unload.
struct TBrokerTimeouts {
    static constexpr std::chrono::milliseconds kGreeting{5000};
    static constexpr std::chrono::milliseconds kReply{5000};
    static constexpr std::chrono::milliseconds kUnload{20000};

    std::chrono::milliseconds Greeting = kGreeting;
    std::chrono::milliseconds Reply = kReply;
    std::chrono::milliseconds Unload = kUnload;
};

class TSocketBroker : public IBroker {
public:
    // No frame, either way, may be longer than this.
    static constexpr std::size_t kMaxFrameLength = 1024 * 1024;

    explicit TSocketBroker(TBrokerTimeouts timeouts = {}) : timeouts_(timeouts) {}

    // Reaches the broker. A socket whose broker let an answer time out (its greeting or any other), or that was
    // set aside, is not tried again until the socket file is replaced: every read of the terminal-server mode
    // asks, and each would wait anew.
    void Connect() override;
    void Clear() override;
    void SetProgID(const std::string& progId) override { progId_ = progId; }
    void SetMethodName(const std::string& methodName) override { methodName_ = methodName; }
    void SetOption(bool option) override { option_ = option; }
    void AddArgument(const TBrokerArgument& argument) override { arguments_.push_back(argument); }
    std::string Execute() override;
    void UnloadAllCOM() override;
    void SetAside(const std::string& reason) override;

    bool Connected() const { return socket_.IsOpen(); }
    void SetTimeouts(TBrokerTimeouts timeouts) { timeouts_ = timeouts; }

private:
    // The socket file as it stood when it was reached: replaced, it is another broker.
    struct TSocketFileIdentity {
        dev_t Device = 0;
        ino_t Inode = 0;
        timespec Changed{};
        bool operator==(const TSocketFileIdentity& other) const;
    };
    struct TSetAside {
        TSocketFileIdentity Socket;
        std::string Reason;
    };

    // Sends one request and answers the text of an "ok" reply; an error reply raises EBrokerError with the
    // broker's text and keeps the connection, any other failure drops it.
    std::string Exchange(const std::string& request, std::chrono::milliseconds timeout);
    [[noreturn]] void Drop(const std::string& reason);
    // The broker let its answer time out: dropped, and set aside.
    [[noreturn]] void DropSilent(const std::string& reason);

    TBrokerTimeouts timeouts_;
    // The socket file of the broker reached last (unknown when it could not be read).
    std::optional<TSocketFileIdentity> reachedSocket_;
    std::optional<TSetAside> setAside_;
    platform::UniqueFd socket_;
    std::string progId_;
    std::string methodName_;
    bool option_ = false;
    TBrokerArguments arguments_;
};

// The program's one broker, which SharedBroker answers.
TSocketBroker& SharedSocketBroker();

} // namespace qo
