/*
 * Records each executed broker call and answers it from a queue of scripted answers, falling back
 * to Otherwise once the queue is empty; unloads and settings aside are only journalled.
 */
#include "support/scripted_broker.h"

#include <utility>
#include <variant>

namespace qo::test {

std::string ScriptedBroker::Call::FirstText() const {
    if (Arguments.empty()) {
        return {};
    }
    const auto* text = std::get_if<std::string>(&Arguments.front());
    return text ? *text : std::string();
}

void ScriptedBroker::Answer(std::string text) {
    answers_.push_back([text = std::move(text)] { return text; });
}

void ScriptedBroker::AnswerWith(std::function<std::string()> answer) {
    answers_.push_back(std::move(answer));
}

std::string ScriptedBroker::Execute() {
    // The prepared call is recorded before answering, so it is kept even when the answer throws;
    // Clear empties only the arguments, so id, method and option carry over to later calls.
    Calls.push_back(prepared_);
    Journal.push_back(prepared_.MethodName + "(" + prepared_.FirstText() + ")");
    if (BeforeEachAnswer) {
        BeforeEachAnswer();
    }
    if (answers_.empty()) {
        return Otherwise;
    }
    // Popped before it runs, so an answer that throws is still used up.
    const auto answer = std::move(answers_.front());
    answers_.pop_front();
    return answer();
}

void ScriptedBroker::UnloadAllCOM() {
    Journal.push_back("UnloadAllCOM");
}

void ScriptedBroker::SetAside(const std::string& reason) {
    Journal.push_back("SetAside(" + reason + ")");
}

} // namespace qo::test
