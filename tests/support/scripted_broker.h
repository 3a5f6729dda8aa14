#pragma once

#include "devices/terminal_server/broker.h"

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace qo::test {

// A broker in memory: every executed call is recorded as it was prepared and answered from a script.
class ScriptedBroker : public IBroker {
public:
    struct Call {
        std::string ProgID;
        std::string MethodName;
        bool Option = false;
        TBrokerArguments Arguments;
        // The first argument's text ("" when it is none or no text): the echo text of an echo call.
        std::string FirstText() const;
    };

    // The next answers in order; once they are used up, every call answers Otherwise.
    void Answer(std::string text);
    // An answer that runs when its call comes (it may fail, or look at the world first).
    void AnswerWith(std::function<std::string()> answer);
    std::string Otherwise = "@ND";
    // Runs before each call is answered (a test may change Otherwise there).
    std::function<void()> BeforeEachAnswer;

    void Connect() override { ++Connects; }
    void Clear() override { prepared_.Arguments.clear(); }
    void SetProgID(const std::string& progId) override { prepared_.ProgID = progId; }
    void SetMethodName(const std::string& methodName) override { prepared_.MethodName = methodName; }
    void SetOption(bool option) override { prepared_.Option = option; }
    void AddArgument(const TBrokerArgument& argument) override { prepared_.Arguments.push_back(argument); }
    std::string Execute() override;
    void UnloadAllCOM() override;
    void SetAside(const std::string& reason) override;

    std::vector<Call> Calls;
    // Each call as "<method>(<echo text or first text argument>)", each unload as "UnloadAllCOM" and each setting
    // aside as "SetAside(<reason>)", in order.
    std::vector<std::string> Journal;
    int Connects = 0;

private:
    Call prepared_;
    std::deque<std::function<std::string()>> answers_;
};

// A steady clock that only the pauses move, and the pauses taken.
class FakeWaitClock {
public:
    std::chrono::steady_clock::time_point Now() const { return now_; }
    void Advance(std::chrono::milliseconds by) { now_ += by; }
    std::chrono::milliseconds Elapsed() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(now_ - std::chrono::steady_clock::time_point{});
    }
    std::vector<std::chrono::milliseconds> Pauses;

private:
    std::chrono::steady_clock::time_point now_{};
};

} // namespace qo::test
