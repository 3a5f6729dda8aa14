#pragma once

#include <utility>

namespace qo {

// Runs an action when the scope ends, whether it returns or raises: what a routine restores or undoes in any
// case. The action must not raise.
//
//   const ScopeExit hideProgress([] { HideProgress(); });
template <typename Action> class ScopeExit {
public:
    explicit ScopeExit(Action action) : action_(std::move(action)) {}
    ~ScopeExit() { action_(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Action action_;
};

} // namespace qo
