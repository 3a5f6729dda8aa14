#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace qo {

class ICursorEnforcer;
class TX11CursorEnforcer;

// The mouse confinement of signature forms while the application object lives: the X server of Qt's windows holds
// it when Qt runs on X11, its connection watched by Qt's event loop; on any other platform nothing holds the
// mouse, and the log says so once. Made after the application object, and registered as the cursor enforcer
// until it goes.
class TCursorEnforcerInstallation {
public:
    TCursorEnforcerInstallation();
    ~TCursorEnforcerInstallation();
    TCursorEnforcerInstallation(const TCursorEnforcerInstallation&) = delete;
    TCursorEnforcerInstallation& operator=(const TCursorEnforcerInstallation&) = delete;

    // The X11 enforcer; nullptr when Qt runs on another platform.
    TX11CursorEnforcer* X11Enforcer() const { return x11_; }

private:
    bool ProcessServerEvents();
    void ProcessQueuedServerEvents();
    void FollowScreens(TX11CursorEnforcer& x11);

    std::unique_ptr<ICursorEnforcer> enforcer_;
    TX11CursorEnforcer* x11_ = nullptr; // enforcer_ when it is the X11 one
    std::unique_ptr<QSocketNotifier> serverEvents_;
    QObject screens_; // the receiver of the screen connections, which go with it
    ICursorEnforcer* previous_ = nullptr;
};

} // namespace qo
