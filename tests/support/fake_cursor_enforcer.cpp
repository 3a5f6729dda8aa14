/*
 * Keeps the fake desktop's state: Install stores the hook that Send and ChangeMonitors feed, Apply
 * and Uninstall record what the manager last asked for, and Cursor follows warps and the moves the
 * hook lets through.
 */
#include "support/fake_cursor_enforcer.h"

#include "devices/screen/mouse_hook.h"

namespace qo::test {

// Registration nests: each fake puts back the enforcer it displaced, so fakes must go in reverse
// order of creation.
FakeCursorEnforcer::FakeCursorEnforcer() : previous_(SetCursorEnforcer(this)) {}

FakeCursorEnforcer::~FakeCursorEnforcer() {
    SetCursorEnforcer(previous_);
}

bool FakeCursorEnforcer::Install(TLowLevelMouseHook& hook) {
    if (FailInstall) {
        return false;
    }
    hook_ = &hook;
    return true;
}

void FakeCursorEnforcer::Uninstall() noexcept {
    hook_ = nullptr;
    AppliedSet.clear();
    AppliedSuspended = false;
}

void FakeCursorEnforcer::Apply(const TCursorConstraints* set, bool suspended) {
    AppliedSet = set ? set->Name : "";
    AppliedSuspended = suspended;
}

bool FakeCursorEnforcer::Send(TMouseMessage message, TPoint point, std::uint32_t flags, std::uintptr_t extraInfo) {
    const TLowLevelMouseData data{point, 0, flags, 0, extraInfo};
    // With no hook installed nothing is swallowed, so every event passes and every move updates
    // Cursor.
    const bool swallowed = hook_ && hook_->Deliver(message, data);
    if (!swallowed && message == TMouseMessage::Move) {
        Cursor = point;
    }
    return !swallowed;
}

void FakeCursorEnforcer::ChangeMonitors() {
    if (hook_) {
        hook_->MonitorsChanged();
    }
}

} // namespace qo::test
