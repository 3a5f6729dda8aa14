#include "entry/cursor_enforcer_installation.h"

#include "devices/screen/cursor_enforcer.h"
#include "ui/qo_application.h"
#include "ui/slot_guard.h"
#include "x11/x11_cursor_enforcer.h"
#include "x11/x11_display.h"

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>

namespace qo {

TCursorEnforcerInstallation::TCursorEnforcerInstallation() {
    const QString platform = QGuiApplication::platformName();
    if (platform == QStringLiteral("xcb")) {
        const QScreen* primary = QGuiApplication::primaryScreen();
        auto x11 = std::make_unique<TX11CursorEnforcer>(DisplayNameOf(QtX11Display()),
                                                        primary ? primary->devicePixelRatio() : 1.0);
        if (x11->ConnectionDescriptor() >= 0) {
            // The pointer's motion, pen and touch devices that come, and the server's monitor notices.
            serverEvents_ = std::make_unique<QSocketNotifier>(x11->ConnectionDescriptor(), QSocketNotifier::Read);
            x11_ = x11.get();
            QObject::connect(serverEvents_.get(), &QSocketNotifier::activated,
                             GuardSlot([this] { ProcessServerEvents(); }));
            QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                             serverEvents_.get(), GuardSlot([this] { ProcessQueuedServerEvents(); }));
        }
        FollowScreens(*x11);
        enforcer_ = std::move(x11);
    } else {
        enforcer_ = std::make_unique<TNullCursorEnforcer>("Qt runs on \"" + platform.toStdString() + "\", not on X11");
    }
    previous_ = SetCursorEnforcer(enforcer_.get());
}

TCursorEnforcerInstallation::~TCursorEnforcerInstallation() {
    SetCursorEnforcer(previous_);
}

// One pass over what has arrived; true when more waits in Xlib's queue. A connection that the server closed is
// watched no longer: it would stay readable for ever.
bool TCursorEnforcerInstallation::ProcessServerEvents() {
    const bool more = x11_->ProcessPendingEvents();
    if (x11_->ConnectionDescriptor() < 0) {
        serverEvents_->setEnabled(false);
    }
    return more;
}

// One pass per turn of the event loop, so that the windows paint while the mouse moves. A pass starts when the
// connection is readable, and before the loop sleeps when Xlib holds events it has read already (the enforcer's
// own requests read them, and the connection no longer shows them); when more wait after that pass, the loop
// takes another turn instead of sleeping.
void TCursorEnforcerInstallation::ProcessQueuedServerEvents() {
    if (x11_->HasQueuedEvents() && ProcessServerEvents()) {
        QAbstractEventDispatcher::instance()->wakeUp();
    }
}

// The monitor list reads Qt's screens, which Qt updates on its own connection: the confinement follows them once
// Qt has.
void TCursorEnforcerInstallation::FollowScreens(TX11CursorEnforcer& x11) {
    const auto changed = GuardSlot([enforcer = &x11] { enforcer->MonitorsChanged(); });
    const auto watch = [this, changed](QScreen* screen) {
        QObject::connect(screen, &QScreen::geometryChanged, &screens_, changed);
    };
    for (QScreen* screen : QGuiApplication::screens()) {
        watch(screen);
    }
    QObject::connect(qApp, &QGuiApplication::screenAdded, &screens_, [watch, changed](QScreen* screen) {
        watch(screen);
        changed();
    });
    QObject::connect(qApp, &QGuiApplication::screenRemoved, &screens_, changed);
    QObject::connect(qApp, &QGuiApplication::primaryScreenChanged, &screens_, changed);
}

} // namespace qo
