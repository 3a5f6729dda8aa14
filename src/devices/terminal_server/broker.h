#pragma once

// The broker of a remote-desktop session: it relays a call of the server-side program to a component on the
// user's client machine and hands back that component's answer text.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace qo {

using TBrokerArgument = std::variant<bool, std::int16_t, std::int32_t, std::int64_t, std::string>;
using TBrokerArguments = std::vector<TBrokerArgument>;

// The broker itself failed: it cannot be reached, dropped the connection, broke the protocol or reported an
// error of its own (the text is its message).
class EBrokerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A call is prepared (clear, ProgID, method name, option, arguments) and then executed; nothing of an earlier
// call is relied on, so every call prepares afresh.
class IBroker {
public:
    virtual ~IBroker() = default;

    // Reaches the broker; does nothing while reached, and tries again after the connection dropped. Raises
    // EBrokerError when the broker cannot be reached.
    virtual void Connect() = 0;
    // Empties the prepared call.
    virtual void Clear() = 0;
    // The client component that the call goes to.
    virtual void SetProgID(const std::string& progId) = 0;
    virtual void SetMethodName(const std::string& methodName) = 0;
    // The broker's own Boolean option of a call.
    virtual void SetOption(bool option) = 0;
    virtual void AddArgument(const TBrokerArgument& argument) = 0;
    // Runs the prepared call and answers the client's result text. The broker answers at once ("no data" while
    // the client has none), so one that keeps silent has failed. Raises EBrokerError.
    virtual std::string Execute() = 0;
    // Releases every client-side object that the broker holds. Raises EBrokerError.
    virtual void UnloadAllCOM() = 0;
    // Gives the broker up until it is replaced (started afresh): it, or its client, did not answer in time, and
    // every later use would wait as long again. Until then Connect raises EBrokerError naming the reason.
    virtual void SetAside(const std::string& reason) = 0;
};

// The program's one broker, made on first need and kept until the program ends: the broker on this user's
// socket.
IBroker& SharedBroker();

} // namespace qo
