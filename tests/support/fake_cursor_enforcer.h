#pragma once

#include "devices/screen/cursor_enforcer.h"
#include "devices/screen/cursor_rules.h"

#include <optional>
#include <string>
#include <vector>

namespace qo::test {

// A desktop in memory for the cursor manager: registers itself for its lifetime, hands the installed hook the
// events a test sends, and keeps the cursor where the events and the warps put it.
class FakeCursorEnforcer : public ICursorEnforcer {
public:
    FakeCursorEnforcer();
    ~FakeCursorEnforcer() override;
    FakeCursorEnforcer(const FakeCursorEnforcer&) = delete;
    FakeCursorEnforcer& operator=(const FakeCursorEnforcer&) = delete;

    bool Install(TLowLevelMouseHook& hook) override;
    void Uninstall() noexcept override;
    void Apply(const TCursorConstraints* set, bool suspended) override;
    void WarpPointer(int x, int y) override { Cursor = TPoint{x, y}; }

    bool Installed() const { return hook_ != nullptr; }
    // A mouse event at a point; answers whether it passed. A move that passes takes the cursor there.
    bool Send(TMouseMessage message, TPoint point, std::uint32_t flags = 0, std::uintptr_t extraInfo = 0);
    // Tells the installed hook that the monitors changed, as the window system does.
    void ChangeMonitors();

    // Install answers false while this is set.
    bool FailInstall = false;
    // The name of the set applied last (empty for none), and whether it came suspended.
    std::string AppliedSet;
    bool AppliedSuspended = false;
    TPoint Cursor;

private:
    ICursorEnforcer* previous_;
    TLowLevelMouseHook* hook_ = nullptr;
};

} // namespace qo::test
