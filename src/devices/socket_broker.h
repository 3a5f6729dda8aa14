#pragma once

// The broker on the user's own Unix socket, $XDG_RUNTIME_DIR/orvanta/qoca-broker.sock. docs/architecture.md
// describes the protocol that a broker on the remote-desktop side speaks.

#include "devices/broker.h"
#include "platform/unique_fd.h"

#include <chrono>
#include <string>

namespace qo {

// The socket's path, when its folders are safe to use: $XDG_RUNTIME_DIR and its "orvanta" folder, each a
// folder of the user's own that no group or other user may enter. Raises EBrokerError naming what is wrong.
std::string BrokerSocketPath();

class TSocketBroker : public IBroker {
public:
    // How long the broker may take to greet, and to answer an unload.
    static constexpr std::chrono::milliseconds kGreetingTimeout{5000};
    static constexpr std::chrono::milliseconds kUnloadTimeout{20000};
    // No frame, either way, may be longer than this.
    static constexpr std::size_t kMaxFrameLength = 1024 * 1024;

    void Connect() override;
    void Clear() override;
    void SetProgID(const std::string& progId) override { progId_ = progId; }
    void SetMethodName(const std::string& methodName) override { methodName_ = methodName; }
    void SetOption(bool option) override { option_ = option; }
    void AddArgument(const TBrokerArgument& argument) override { arguments_.push_back(argument); }
    std::string Execute(std::chrono::milliseconds replyTimeout) override;
    void UnloadAllCOM() override;

    bool Connected() const { return socket_.IsOpen(); }

private:
    // Sends one request and answers the text of an "ok" reply; an error reply raises EBrokerError with the
    // broker's text and keeps the connection, any other failure drops it.
    std::string Exchange(const std::string& request, std::chrono::milliseconds timeout);
    [[noreturn]] void Drop(const std::string& reason);

    platform::UniqueFd socket_;
    std::string progId_;
    std::string methodName_;
    bool option_ = false;
    TBrokerArguments arguments_;
};

} // namespace qo
