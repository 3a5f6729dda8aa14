/*
 * The constructor writes the requested screens to a temporary JSON file, passes it to the
 * offscreen platform through -platform and deletes it once the application exists. WaitFor and
 * Pump run the event loop in 20 ms slices.
 */
#pragma once

// A QApplication on Qt's offscreen platform for one test process, with the screens the test asks for.

#include <QApplication>
#include <QElapsedTimer>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace qo::test {

struct TestScreen {
    int x, y, width, height;
};

class UiTestApplication {
public:
    explicit UiTestApplication(const std::vector<TestScreen>& screens = {{0, 0, 1920, 1080}}) {
        const std::filesystem::path config =
            std::filesystem::temp_directory_path() / ("qoca-screens-" + std::to_string(::getpid()) + ".json");
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before QApplication reads it.
        std::ofstream(config) << ScreensJson(screens);
        platform_ = "offscreen:configfile=" + config.string();
        // QApplication keeps argc and argv by reference, so both live in members as long as
        // application_. The pointers point into the member strings' buffers, and the trailing null
        // ends the list.
        arguments_ = {program_.data(), option_.data(), platform_.data(), nullptr};
        argc_ = 3;
        application_ = std::make_unique<QApplication>(argc_, arguments_.data());
        // The platform plugin reads the file while the QApplication is built, so it can go right
        // after.
        std::filesystem::remove(config);
    }

    // Runs the event loop until the condition holds or the time is up; answers the condition.
    template <typename Condition> static bool WaitFor(Condition condition, int timeoutMs) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!condition() && elapsed.elapsed() < timeoutMs) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        // The condition is checked once more after the loop, so one that turned true during the
        // last slice is still reported.
        return condition();
    }

    static void Pump(int durationMs) {
        WaitFor([] { return false; }, durationMs);
    }

private:
    static std::string ScreensJson(const std::vector<TestScreen>& screens) {
        std::string json = "{\"screens\":[";
        for (size_t i = 0; i < screens.size(); ++i) {
            const TestScreen& s = screens[i];
            // Every screen gets 96 dpi and a device pixel ratio of 1. Only position and size come
            // from the test.
            json += (i ? "," : "") + std::string("{\"name\":\"screen") + std::to_string(i) +
                    "\",\"x\":" + std::to_string(s.x) + ",\"y\":" + std::to_string(s.y) +
                    ",\"width\":" + std::to_string(s.width) + ",\"height\":" + std::to_string(s.height) +
                    ",\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":1}";
        }
        return json + "]}";
    }

    std::string program_ = "ui_tests";
    std::string option_ = "-platform";
    std::string platform_;
    std::vector<char*> arguments_;
    int argc_ = 0;
    std::unique_ptr<QApplication> application_;
};

} // namespace qo::test
