#pragma once

// The mouse confinement of signature forms: named sets of rules, applied by a desktop-wide mouse hook, keep the
// mouse on the primary monitor and the pen off the cursor while a signature form shows on a second monitor. In
// a remote-desktop session the client's own component does the same, reached through the session's bridge.

#include "core/messages/cursor_manager_access.h"
#include "devices/screen/cursor_rules.h"
#include "devices/screen/mouse_hook.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qo {

class TQoMemorySession;

class TCursorManager {
public:
    TCursorManager();
    virtual ~TCursorManager();
    TCursorManager(const TCursorManager&) = delete;
    TCursorManager& operator=(const TCursorManager&) = delete;

    // Appends the set and activates the hook. A set of the same name (in any letter case) raises a
    // QOException "Constraints already exists: <name>" and leaves the list as it was; a hook that cannot be
    // installed raises its own, and the set stays in the list.
    void Add(TCursorConstraints set);
    // Deletes every set of the name (in any letter case), or every set for an empty name. The hook goes when no
    // set is left.
    void Remove(const std::string& name);
    virtual int Count() const { return static_cast<int>(sets_.size()); }

    // While suspended every mouse event passes untouched.
    bool Suspended() const { return suspended_; }
    void SetSuspended(bool suspended);

    // Only the set added last applies; earlier ones wait until the later ones are removed. Nullptr: no set.
    const TCursorConstraints* LastSet() const { return sets_.empty() ? nullptr : &sets_.back(); }
    const TLowLevelMouseHook& Hook() const { return hook_; }

    // The rule engine, run by the hook for every mouse event: the last set's first rule that swallows the
    // event decides, after putting the cursor back inside where the rule says so.
    void HookPreExecute(TCustomHook& hook, THookMsg& msg);

    // The monitors changed: the sets that follow a monitor take its new rectangle, and the last set is applied
    // again.
    virtual void MonitorsChanged();

    // With an empty name, puts the cursor in the middle of the primary monitor; no named positions are kept,
    // so another name leaves it where it is.
    void RestoreCursorPosition(const std::string& name);
    // In terminal-server mode the client restores its cursor through the session's bridge; otherwise as above.
    void RestoreSessionCursorPosition(TQoMemorySession& session, const std::string& name);

private:
    // Pen input is told apart by the injected flag on the one system where that is fixed, unless the settings
    // say it is not ("Expert"/"CursorManagerPenDetectionNotFixed"); worked out once.
    bool PenDetection();

protected:
    void ApplyLastSet();
    std::vector<TCursorConstraints>& Sets() { return sets_; }

private:
    std::vector<TCursorConstraints> sets_;
    TLowLevelMouseHook hook_;
    bool suspended_ = false;
    int lastKind_ = kInputMouse;
    std::optional<bool> penDetection_;
};

// A context whose constraints were set on the remote-desktop client, and their tag.
struct TContextInfo {
    std::string ContextId;
    std::string Tag;
};

// The remembered contexts, looked up by id in any letter case.
class TContextInfoList {
public:
    const TContextInfo* Find(std::string_view contextId) const;
    void Add(TContextInfo info) { items_.push_back(std::move(info)); }
    void Remove(std::string_view contextId);
    void Clear() { items_.clear(); }
    int Count() const { return static_cast<int>(items_.size()); }

private:
    std::vector<TContextInfo> items_;
};

// The tag of the primary-monitor confinement.
inline constexpr std::string_view kPrimaryMonitorConstraintsTag = "@PMC";

// The program's cursor manager, as the windows reach it.
class TQOCursorManager : public TCursorManager, public ICursorManager {
public:
    // With "AdvancedSignature"/"MouseControl" on, confines the mouse to the primary monitor for the form.
    void AddFormConstraints(TQoMemorySession& session, const std::string& formContext) override;
    void RemoveFormConstraints(TQoMemorySession& session, const std::string& formContext) override;
    void SetSuspended(bool suspended) override { TCursorManager::SetSuspended(suspended); }
    bool Suspended() const override { return TCursorManager::Suspended(); }
    void RestoreSessionCursorPosition(TQoMemorySession& session, const std::string& name) override {
        TCursorManager::RestoreSessionCursorPosition(session, name);
    }

    // Only with more than one monitor; in the session given (or a temporary one): on the remote-desktop client
    // in terminal-server mode, remembering the context, otherwise here.
    void ConstrainToPrimaryMonitor(TQoMemorySession* session, const std::string& contextId);
    // Replaces the context's sets by "@PMC": the mouse stays on the primary monitor, pen and touch input is
    // swallowed. Without a primary monitor nothing is set.
    void PrimaryMonitorConstraints(const std::string& contextId);
    // Removes the context's constraints (every context's for an empty id): on the client in terminal-server
    // mode, when it holds them, otherwise here.
    void RemoveConstraints(TQoMemorySession* session, const std::string& contextId);

    const TContextInfoList& RemoteContexts() const { return contexts_; }

    // The primary-monitor sets ("@PMC") take the primary monitor's new rectangle; the others keep theirs.
    void MonitorsChanged() override;

private:
    TContextInfoList contexts_;
};

// The cursor manager's module steps: create the program's one instance and register it for the windows, and
// free it again.
void CursorManagerStartUp();
void CursorManagerShutDown();

} // namespace qo
