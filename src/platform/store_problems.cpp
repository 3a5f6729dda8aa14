/*
 * Routes store problem reports to a registered target. While no target is set, it prints them to
 * stderr and keeps the newest kHeldStoreProblems in a deque under one mutex, dropping the oldest
 * when full.
 */
#include "platform/store_problems.h"

#include <cstdio>
#include <deque>
#include <mutex>
#include <utility>

namespace qo::platform {

namespace {

struct Reports {
    std::mutex mutex;
    StoreProblemTarget target;
    std::deque<std::string> held;
};

Reports& State() {
    static Reports reports;
    return reports;
}

} // namespace

void SetStoreProblemTarget(StoreProblemTarget target) {
    Reports& state = State();
    std::deque<std::string> held;
    {
        const std::lock_guard lock(state.mutex);
        state.target = target;
        if (target) {
            // Setting no target leaves what is held for a later target.
            held.swap(state.held);
        }
    }
    // The target runs outside the lock, so it may itself report problems without deadlocking on
    // the mutex.
    for (const std::string& text : held) {
        target(text);
    }
}

void ReportStoreProblem(const std::string& text) {
    Reports& state = State();
    StoreProblemTarget target;
    {
        const std::lock_guard lock(state.mutex);
        target = state.target;
        if (!target) {
            if (state.held.size() == kHeldStoreProblems) {
                state.held.pop_front();
            }
            state.held.push_back(text);
        }
    }
    if (target) {
        target(text);
    } else {
        std::fprintf(stderr, "qoca: %s\n", text.c_str());
    }
}

void ForgetStoreProblemsForTesting() {
    Reports& state = State();
    const std::lock_guard lock(state.mutex);
    state.target = nullptr;
    state.held.clear();
}

} // namespace qo::platform
