#pragma once

#include <string>

namespace qo {

class TQoMemorySession;

// What the windows ask of the program-wide cursor manager (the mouse confinement of signature forms). The
// cursor manager's module registers its one instance at start-up; until then, and in a program without it,
// GetCursorManager answers nullptr and the windows skip the confinement.
class ICursorManager {
public:
    virtual ~ICursorManager() = default;

    // A form's constraints are named by its context: the form's identity written as a decimal number.
    virtual void AddFormConstraints(TQoMemorySession& session, const std::string& formContext) = 0;
    virtual void RemoveFormConstraints(TQoMemorySession& session, const std::string& formContext) = 0;
    // While suspended every mouse event passes untouched (the message box suspends it while it is open).
    virtual void SetSuspended(bool suspended) = 0;
    virtual bool Suspended() const = 0;
    virtual void RestoreSessionCursorPosition(TQoMemorySession& session, const std::string& name) = 0;
};

// Registers the instance (borrowed; nullptr withdraws it) and answers the previous one.
ICursorManager* SetCursorManager(ICursorManager* manager);
ICursorManager* GetCursorManager();

} // namespace qo
