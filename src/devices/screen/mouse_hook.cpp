/*
 * Runs mouse events through a hook whose pre- and post-execute handlers decide whether each event
 * is swallowed. Installing and uninstalling the hook is left to the registered cursor enforcer.
 * Deliver packs the message and the address of the event data into a THookMsg. The low-level mouse
 * hook shows that data through MouseData only while the dispatch runs.
 */
#include "devices/screen/mouse_hook.h"

#include "common/qo_exception.h"
#include "devices/screen/cursor_enforcer.h"

namespace qo {

void TCustomHook::SetActive(bool active) {
    // Setting the current state again neither installs nor uninstalls.
    if (active == active_) {
        return;
    }
    if (active) {
        if (!Install()) {
            // The throw comes before the assignment below, so active_ stays false after a failed
            // install.
            throw QOException(ClassName() + " CREATION FAILED!");
        }
    } else {
        Uninstall();
    }
    active_ = active;
}

void TCustomHook::Deactivate() noexcept {
    if (active_) {
        active_ = false;
        Uninstall();
    }
}

std::intptr_t TCustomHook::Dispatch(THookMsg& msg) {
    msg.Result = 0;
    bool handled = false;
    PreExecute(msg, handled);
    if (handled) {
        return msg.Result;
    }
    // No further hook is chained after this one, so nothing changes the result before post-execute.
    PostExecute(msg);
    return msg.Result;
}

void TCustomHook::PreExecute(THookMsg& msg, bool& handled) {
    if (OnPreExecute) {
        OnPreExecute(*this, msg);
    }
    // A handler swallows the event by setting a result other than 0.
    handled = msg.Result != 0;
}

void TCustomHook::PostExecute(THookMsg& msg) {
    if (OnPostExecute) {
        OnPostExecute(*this, msg);
    }
}

bool TLowLevelMouseHook::Deliver(TMouseMessage message, const TLowLevelMouseData& data) {
    // The data travels by address and is valid only during this call, which is why mouseData_ is
    // cleared afterwards.
    THookMsg msg{0, static_cast<std::intptr_t>(message), reinterpret_cast<std::intptr_t>(&data), 0};
    const std::intptr_t result = Dispatch(msg);
    mouseData_ = nullptr; // also when pre-execute swallowed the event and post-execute never ran
    return result != 0;
}

void TLowLevelMouseHook::PreExecute(THookMsg& msg, bool& handled) {
    mouseData_ = reinterpret_cast<const TLowLevelMouseData*>(msg.LParam);
    THook::PreExecute(msg, handled);
}

void TLowLevelMouseHook::PostExecute(THookMsg& msg) {
    THook::PostExecute(msg);
    mouseData_ = nullptr;
}

bool TLowLevelMouseHook::Install() {
    return GetCursorEnforcer().Install(*this);
}

void TLowLevelMouseHook::Uninstall() {
    GetCursorEnforcer().Uninstall();
}

} // namespace qo
