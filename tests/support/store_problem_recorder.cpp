/*
 * Routes store problem reports into a mutex-guarded list for the object's lifetime; the destructor
 * detaches the target so no report reaches a destroyed recorder.
 */
#include "support/store_problem_recorder.h"

#include "platform/store_problems.h"

#include <utility>

namespace qo::test {

StoreProblemRecorder::StoreProblemRecorder() {
    platform::SetStoreProblemTarget([this](const std::string& text) {
        const std::lock_guard lock(mutex_);
        reports_.push_back(text);
    });
}

StoreProblemRecorder::~StoreProblemRecorder() {
    platform::SetStoreProblemTarget(nullptr);
}

std::vector<std::string> StoreProblemRecorder::Take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(reports_, {});
}

} // namespace qo::test
