#pragma once

#include "support/session_environment.h"
#include "support/ui/offscreen_application.h"
#include "ui/qt_ui_port.h"

#include <vector>

namespace qo::test {

// The windows' test bed: the offscreen application with the screens given, the session environment, and the
// Qt port installed in place of the scripted one.
class UiEnvironment {
public:
    explicit UiEnvironment(std::vector<ScreenGeometry> screens = {{0, 0, 1280, 1024}});
    ~UiEnvironment();
    UiEnvironment(const UiEnvironment&) = delete;
    UiEnvironment& operator=(const UiEnvironment&) = delete;

    TQoMemorySession& Session() { return session_.Session(); }
    SessionEnvironment& Sessions() { return session_; }
    TQtUiPort& Port() { return port_; }

private:
    OffscreenApplication application_;
    SessionEnvironment session_;
    TQtUiPort port_;
    IUiPort* previous_;
};

} // namespace qo::test
