#pragma once

#include "core/session/session_form.h"

#include <memory>

namespace qo {

class TQoMemorySession;

// Per-session values for the session's windows: the owning session and a default owner window, which a host
// may set for the placement of the session's windows. The window is held weakly: once it is gone it is no
// owner any more.
class TQoMemory {
public:
    explicit TQoMemory(TQoMemorySession& session) : session_(session) {}

    TQoMemorySession& Session() const { return session_; }

    std::shared_ptr<ISessionForm> DefaultOwnerWindow() const { return defaultOwnerWindow_.lock(); }
    void SetDefaultOwnerWindow(std::weak_ptr<ISessionForm> window) { defaultOwnerWindow_ = std::move(window); }

private:
    TQoMemorySession& session_;
    std::weak_ptr<ISessionForm> defaultOwnerWindow_;
};

} // namespace qo
