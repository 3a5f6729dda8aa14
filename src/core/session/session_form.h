#pragma once

namespace qo {

// A window as the session sees it: the modal window a host shows for a session, or the default owner of
// the session's windows. The core holds windows only weakly (std::weak_ptr), so a window that has closed
// is never touched again; the UI layer implements this over its own window classes.
class ISessionForm {
public:
    virtual ~ISessionForm() = default;

    // Ends the window's modal loop with the given modal result (1 OK, 2 Cancel, 6 Yes, 7 No).
    virtual void SetModalResult(int modalResult) = 0;
};

} // namespace qo
