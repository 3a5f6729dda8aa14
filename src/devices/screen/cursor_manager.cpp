/*
 * Keeps a list of named cursor constraint sets and a low-level mouse hook that is active while any
 * set exists. Each mouse event is judged by DecideMouseEvent against the last set, and the
 * registered enforcer warps or confines the pointer. Changing the sets, the suspended flag or the
 * monitors applies the last set again. TQOCursorManager adds the primary-monitor confinement for
 * signature forms; in terminal-server mode it delegates to the session's terminal server and
 * remembers which contexts it set there. One program-wide instance is created and registered at
 * start-up, and withdrawn before it is freed.
 */
#include "devices/screen/cursor_manager.h"

#include "common/program_log.h"
#include "common/qo_exception.h"
#include "common/text_utils.h"
#include "common/windows_version_code.h"
#include "core/session/session.h"
#include "core/settings/setting_options.h"
#include "devices/screen/cursor_enforcer.h"
#include "devices/screen/monitors.h"

#include <algorithm>
#include <memory>

namespace qo {

namespace {

// The one Windows version (NT 6.1) on which pen input is marked as injected.
constexpr int kPenInjectedVersionCode = 10;

bool TerminalServerMode(TQoMemorySession& session) {
    return session.GetSettingOptions().GetADVANCED_SIGNATURE_TERMINAL_SERVER_MODE();
}

// Owns the program's instance between CursorManagerStartUp and CursorManagerShutDown.
std::unique_ptr<TQOCursorManager>& ProgramCursorManager() {
    static std::unique_ptr<TQOCursorManager> manager;
    return manager;
}

} // namespace

TCursorManager::TCursorManager() {
    hook_.OnPreExecute = [this](TCustomHook& hook, THookMsg& msg) {
        HookPreExecute(hook, msg);
    };
    // MonitorsChanged is virtual, so once construction is finished this callback reaches
    // TQOCursorManager's override.
    hook_.OnMonitorsChanged = [this] {
        MonitorsChanged();
    };
}

void TCursorManager::MonitorsChanged() {
    ApplyLastSet();
}

TCursorManager::~TCursorManager() = default;

void TCursorManager::Add(TCursorConstraints set) {
    // The duplicate check comes before the append, so a clashing name leaves the list unchanged.
    const bool exists = std::any_of(sets_.begin(), sets_.end(),
                                    [&](const TCursorConstraints& each) { return SameText(each.Name, set.Name); });
    if (exists) {
        throw QOException("Constraints already exists: " + set.Name);
    }
    sets_.push_back(std::move(set));
    // The hook is activated before applying, because ApplyLastSet does nothing while the hook is
    // inactive.
    hook_.SetActive(true);
    ApplyLastSet();
}

void TCursorManager::Remove(const std::string& name) {
    // An empty name matches every set: Remove("") empties the list and deactivates the hook.
    std::erase_if(sets_, [&](const TCursorConstraints& each) { return name.empty() || SameText(each.Name, name); });
    if (sets_.empty()) {
        hook_.SetActive(false);
    } else {
        ApplyLastSet();
    }
}

void TCursorManager::SetSuspended(bool suspended) {
    suspended_ = suspended;
    ApplyLastSet();
}

// The enforcer is told only while the hook is active; otherwise the call is skipped.
void TCursorManager::ApplyLastSet() {
    if (hook_.Active()) {
        GetCursorEnforcer().Apply(LastSet(), suspended_);
    }
}

bool TCursorManager::PenDetection() {
    if (!penDetection_) {
        // Read once from settings through a temporary session and cached in penDetection_.
        const TSessionOrTemporary session(nullptr);
        penDetection_ = !session->GetSettingOptions().GetEXPERT_CURSOR_MANAGER_PEN_DETECTION_NOT_FIXED() &&
                        GetWindowsVersionCode() == kPenInjectedVersionCode;
    }
    return *penDetection_;
}

void TCursorManager::HookPreExecute(TCustomHook&, THookMsg& msg) {
    const TLowLevelMouseData* data = hook_.MouseData();
    // Events pass untouched while suspended, with no set, or without mouse data.
    if (suspended_ || sets_.empty() || !data) {
        return;
    }
    const TCursorDecision decision =
        DecideMouseEvent(sets_.back(), *data, TLowLevelMouseHook::MessageOf(msg), PenDetection(), lastKind_);
    // The kind decided for this event is fed into the decision for the next one.
    lastKind_ = decision.Kind;
    if (decision.Verdict.MoveCursorTo) {
        GetCursorEnforcer().WarpPointer(decision.Verdict.MoveCursorTo->X, decision.Verdict.MoveCursorTo->Y);
    }
    if (decision.Verdict.Swallow) {
        // A non-zero result swallows the event.
        msg.Result = 1;
    }
}

void TCursorManager::RestoreCursorPosition(const std::string& name) {
    WriteLogLine("TCursorManager.RestoreCursorPosition(" + name + ")");
    // Only the empty name has a position to restore; any other name returns after the log line.
    if (!name.empty()) {
        return;
    }
    const std::optional<TQOMonitor> primary = Monitors().GetPrimary();
    if (!primary) {
        WriteLogLine("RestoreCursorPosition: no primary monitor, the cursor stays where it is");
        return;
    }
    // The primary monitor need not lie at the desktop's origin here.
    const TRect area = primary->MonitorRect();
    // For example, a primary monitor with Left -1920, Top 0 and size 1920x1080 gives x = -960, y =
    // 540.
    const int x = area.Left + area.Width() / 2;
    const int y = area.Top + area.Height() / 2;
    GetCursorEnforcer().WarpPointer(x, y);
    WriteLogLine("RestoreCursorPosition x=" + std::to_string(x) + " y=" + std::to_string(y));
}

void TCursorManager::RestoreSessionCursorPosition(TQoMemorySession& session, const std::string& name) {
    if (TerminalServerMode(session)) {
        WriteLogLine("TQOTSServer(ASession.TerminalServer).RestoreCursorPosition(" + name + ")");
        session.TerminalServer().RestoreCursorPosition(name);
    } else {
        RestoreCursorPosition(name);
    }
}

// Case-insensitive lookup; the pointer refers into items_ and becomes invalid after any Add or
// Remove.
const TContextInfo* TContextInfoList::Find(std::string_view contextId) const {
    const auto it = std::find_if(items_.begin(), items_.end(),
                                 [&](const TContextInfo& each) { return SameText(each.ContextId, contextId); });
    return it == items_.end() ? nullptr : &*it;
}

void TContextInfoList::Remove(std::string_view contextId) {
    std::erase_if(items_, [&](const TContextInfo& each) { return SameText(each.ContextId, contextId); });
}

void TQOCursorManager::AddFormConstraints(TQoMemorySession& session, const std::string& formContext) {
    if (session.GetSettingOptions().GetADVANCED_SIGNATURE_MOUSE_CONTROL()) {
        ConstrainToPrimaryMonitor(&session, formContext);
    }
}

void TQOCursorManager::RemoveFormConstraints(TQoMemorySession& session, const std::string& formContext) {
    RemoveConstraints(&session, formContext);
}

void TQOCursorManager::ConstrainToPrimaryMonitor(TQoMemorySession* session, const std::string& contextId) {
    // With a single monitor there is nothing to confine.
    if (Monitors().GetMonitorCount() <= 1) {
        return;
    }
    const TSessionOrTemporary current(session);
    if (TerminalServerMode(*current)) {
        current->TerminalServer().PrimaryMonitorConstraints(contextId);
        // Each context is remembered once, so that RemoveConstraints knows the client holds
        // constraints for it.
        if (!contexts_.Find(contextId)) {
            contexts_.Add({contextId, std::string(kPrimaryMonitorConstraintsTag)});
        }
    } else {
        PrimaryMonitorConstraints(contextId);
    }
}

void TQOCursorManager::PrimaryMonitorConstraints(const std::string& contextId) {
    WriteLogLine("TQOCursorManager.PrimaryMonitorConstraints : AContextID=" + contextId);
    // Removing first makes the call repeatable, since Add throws for an existing name.
    Remove(contextId);
    const std::optional<TQOMonitor> primary = Monitors().GetPrimary();
    if (!primary) {
        WriteLogLine("TQOCursorManager.PrimaryMonitorConstraints: no primary monitor, the mouse is not confined");
        return;
    }
    TCursorConstraints set;
    set.Name = contextId;
    set.Tag = kPrimaryMonitorConstraintsTag;
    set.MonitorId = primary->Id();
    set.AddRect(primary->MonitorRect(), {kInputMouse}, {});
    set.AddMask({kInputPen, 2}, {});
    // Add activates the hook and applies this set, which is now the last one.
    Add(std::move(set));
}

void TQOCursorManager::MonitorsChanged() {
    const std::optional<TQOMonitor> primary = Monitors().GetPrimary();
    if (primary) {
        const TRect area = primary->MonitorRect();
        // Only rectangle rules are moved; other rules of an "@PMC" set stay as they were.
        for (TCursorConstraints& set : Sets()) {
            if (set.Tag != kPrimaryMonitorConstraintsTag) {
                continue;
            }
            set.MonitorId = primary->Id();
            for (TCursorConstraint& rule : set.Rules) {
                if (rule.HasRect()) {
                    rule.Rect = area;
                }
            }
        }
    }
    // Without a primary monitor the sets keep the last one known.
    TCursorManager::MonitorsChanged();
}

void TQOCursorManager::RemoveConstraints(TQoMemorySession* session, const std::string& contextId) {
    const TSessionOrTemporary current(session);
    const bool terminalServer = TerminalServerMode(*current);
    // The log line is written only when the caller passed a session.
    if (session) {
        WriteLogLine("TQOCursorManager.RemoveConstraints - AContextId=" + contextId +
                     ", TS=" + (terminalServer ? "True" : "False"));
    }
    if (!terminalServer) {
        Remove(contextId);
        return;
    }
    // An empty id means every context, so the client is asked whenever any context is remembered.
    // With contexts {A} and id "B", the call returns without contacting the client.
    const bool remembered = contextId.empty() ? contexts_.Count() > 0 : contexts_.Find(contextId) != nullptr;
    if (!remembered) {
        return;
    }
    current->TerminalServer().RemoveConstraints(contextId);
    if (contextId.empty()) {
        contexts_.Clear();
    } else {
        contexts_.Remove(contextId);
    }
}

void CursorManagerStartUp() {
    ProgramCursorManager() = std::make_unique<TQOCursorManager>();
    // Registered only after creation; shutdown withdraws the registration before freeing, so no
    // caller reaches a freed manager through it.
    SetCursorManager(ProgramCursorManager().get());
}

void CursorManagerShutDown() {
    SetCursorManager(nullptr);
    ProgramCursorManager().reset();
}

} // namespace qo
