/*
 * Keeps the registered cursor enforcer in a function-local slot and falls back to one shared null
 * enforcer. The null enforcer logs its reason once and reports the hook installed, so callers
 * carry on without confinement.
 */
#include "devices/screen/cursor_enforcer.h"

#include "common/program_log.h"

namespace qo {

namespace {

ICursorEnforcer*& EnforcerSlot() {
    static ICursorEnforcer* enforcer = nullptr;
    return enforcer;
}

} // namespace

bool TNullCursorEnforcer::Install(TLowLevelMouseHook&) {
    if (!logged_) {
        logged_ = true;
        WriteLogLine("The mouse is not confined to the primary monitor: " + reason_);
    }
    return true;
}

ICursorEnforcer* SetCursorEnforcer(ICursorEnforcer* enforcer) {
    ICursorEnforcer* previous = EnforcerSlot();
    EnforcerSlot() = enforcer;
    return previous;
}

ICursorEnforcer& GetCursorEnforcer() {
    static TNullCursorEnforcer none;
    ICursorEnforcer* enforcer = EnforcerSlot();
    return enforcer ? *enforcer : none;
}

} // namespace qo
