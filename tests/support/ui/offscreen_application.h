#pragma once

#include "support/temp_environment.h"

#include <memory>
#include <string>
#include <vector>

namespace qo {
class QoApplication;
}

namespace qo::test {

// One screen of the offscreen platform, in desktop coordinates. The first screen is the primary one.
struct ScreenGeometry {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    int LogicalDpi = 96;
};

// The program's application object on Qt's offscreen platform, with the screens given: the platform reads them
// from a JSON configuration written for this object. One per test; Qt allows one application at a time.
class OffscreenApplication {
public:
    explicit OffscreenApplication(std::vector<ScreenGeometry> screens = {{0, 0, 1280, 1024}});
    ~OffscreenApplication();
    OffscreenApplication(const OffscreenApplication&) = delete;
    OffscreenApplication& operator=(const OffscreenApplication&) = delete;

    QoApplication& App() { return *app_; }

private:
    TempDir dir_;
    std::string programName_ = "qoca_ui_tests";
    int argc_ = 1;
    char* argv_[2] = {programName_.data(), nullptr};
    std::unique_ptr<QoApplication> app_;
};

} // namespace qo::test
