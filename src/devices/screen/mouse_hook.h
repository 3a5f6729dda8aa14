#pragma once

// The system-wide mouse hook of the cursor confinement. The window system's cursor enforcer installs it and
// hands it the desktop's mouse events where it can see them; the hook's events decide whether each one passes.

#include "devices/screen/cursor_rules.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qo {

// One event as the hook's handlers see it: the hook code, the message, the address of the event's data, and
// the result (0 on entry; not 0 swallows the event).
struct THookMsg {
    std::intptr_t Code = 0;
    std::intptr_t WParam = 0;
    std::intptr_t LParam = 0;
    std::intptr_t Result = 0;
};

class TCustomHook;
using THookNotify = std::function<void(TCustomHook& hook, THookMsg& msg)>;

class TCustomHook {
public:
    virtual ~TCustomHook() = default;
    TCustomHook(const TCustomHook&) = delete;
    TCustomHook& operator=(const TCustomHook&) = delete;

    bool Active() const { return active_; }
    // A change to true installs the hook: when that fails the hook stays inactive and a QOException says
    // "<class name> CREATION FAILED!". A change to false uninstalls it.
    void SetActive(bool active);

    // Runs one event through the hook: pre-execute, and unless that swallowed the event, post-execute. Answers
    // the result, which is not 0 for a swallowed event.
    std::intptr_t Dispatch(THookMsg& msg);

    THookNotify OnPreExecute;
    THookNotify OnPostExecute;

protected:
    TCustomHook() = default;
    // Each subclass uninstalls itself in its destructor while its own install and uninstall still exist.
    void Deactivate() noexcept;

    virtual std::string ClassName() const = 0;
    virtual void PreExecute(THookMsg& msg, bool& handled);
    virtual void PostExecute(THookMsg& msg);
    // Answers whether the hook is now installed.
    virtual bool Install() = 0;
    virtual void Uninstall() = 0;

private:
    bool active_ = false;
};

class THook : public TCustomHook {};

// The low-level mouse hook of the whole desktop; the registered cursor enforcer installs it.
class TLowLevelMouseHook : public THook {
public:
    TLowLevelMouseHook() = default;
    ~TLowLevelMouseHook() override { Deactivate(); }

    // The data of the event being dispatched; nullptr outside a dispatch.
    const TLowLevelMouseData* MouseData() const { return mouseData_; }
    // The message of the event being dispatched.
    static TMouseMessage MessageOf(const THookMsg& msg) { return static_cast<TMouseMessage>(msg.WParam); }

    // Hands one mouse event to the hook; answers whether it is swallowed.
    bool Deliver(TMouseMessage message, const TLowLevelMouseData& data);

    // The enforcer tells the hook that the window system's monitors changed; the owner refits its rules.
    std::function<void()> OnMonitorsChanged;
    void MonitorsChanged() {
        if (OnMonitorsChanged) {
            OnMonitorsChanged();
        }
    }

protected:
    std::string ClassName() const override { return "TLowLevelMouseHook"; }
    void PreExecute(THookMsg& msg, bool& handled) override;
    void PostExecute(THookMsg& msg) override;
    bool Install() override;
    void Uninstall() override;

private:
    const TLowLevelMouseData* mouseData_ = nullptr;
};

} // namespace qo
