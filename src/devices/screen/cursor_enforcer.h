#pragma once

// What the window system does for the cursor manager: install and uninstall its mouse hook, confine the
// pointer as the last constraint set asks, and move the pointer. The program registers the enforcer of its
// window system at start-up; without one, the null enforcer stands in and nothing is confined.

#include <string>

namespace qo {

struct TCursorConstraints;
class TLowLevelMouseHook;

class ICursorEnforcer {
public:
    virtual ~ICursorEnforcer() = default;

    // Answers whether the hook is installed. The enforcer may hand the hook the desktop's mouse events until
    // Uninstall.
    virtual bool Install(TLowLevelMouseHook& hook) = 0;
    virtual void Uninstall() noexcept = 0;
    // Confines the pointer as the set asks (nullptr: no set); while suspended nothing is confined.
    virtual void Apply(const TCursorConstraints* set, bool suspended) = 0;
    // Puts the pointer at a point of the desktop.
    virtual void WarpPointer(int x, int y) = 0;
};

// Installs nothing and confines nothing; says so once in the program log, the first time a hook is installed.
class TNullCursorEnforcer : public ICursorEnforcer {
public:
    // The reason names the window system for the log line.
    explicit TNullCursorEnforcer(std::string reason = "no window system enforces it") : reason_(std::move(reason)) {}

    bool Install(TLowLevelMouseHook& hook) override;
    void Uninstall() noexcept override {}
    void Apply(const TCursorConstraints*, bool) override {}
    void WarpPointer(int, int) override {}

private:
    std::string reason_;
    bool logged_ = false;
};

// Registers the enforcer (borrowed; nullptr withdraws it) and answers the previous one.
ICursorEnforcer* SetCursorEnforcer(ICursorEnforcer* enforcer);
// The registered enforcer, or the null enforcer when none is.
ICursorEnforcer& GetCursorEnforcer();

} // namespace qo
