// The mouse confinement on a real X server with real input devices: Xorg with the dummy video driver and the
// inputtest devices (a mouse, an absolute mouse, a touch screen and a pen), with the program's monitor source,
// X11 enforcer and cursor manager on it.
#include "core/session/params.h"
#include "core/session/session.h"
#include "devices/screen/cursor_manager.h"
#include "support/session_environment.h"
#include "support/x11/test_desktop.h"
#include "support/x11/xorg_input_server.h"
#include "x11/pen_devices.h"
#include "x11/randr_monitor_source.h"
#include "x11/x11_cursor_enforcer.h"

#include <gtest/gtest.h>

// After gtest: Xlib's macros (None) clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <chrono>
#include <functional>
#include <map>
#include <poll.h>
#include <string>

namespace qo {
namespace {

constexpr int kScreenWidth = 3200;
constexpr int kScreenHeight = 1080;
// A 1920 x 1080 primary monitor with a pen display to its right.
const TRect kPrimary{0, 0, 1920, 1080};
const std::vector<test::TestMonitor> kPrimaryThenPen{{"PRIMARY", kPrimary, true},
                                                     {"PEN", {1920, 0, 3200, 1024}, false}};
// The same two swapped: the pen display on the left, the primary beside it at (1280, 0).
const TRect kPrimaryOnTheRight{1280, 0, 3200, 1080};
const std::vector<test::TestMonitor> kPenThenPrimary{{"PEN", {0, 0, 1280, 1024}, false},
                                                     {"PRIMARY", kPrimaryOnTheRight, true}};

// The id of the device of the name, 0 when the server lists none.
int DeviceId(Display* display, const std::string& name) {
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
    int id = 0;
    for (int i = 0; i < count; ++i) {
        if (name == devices[i].name) {
            id = devices[i].deviceid;
        }
    }
    XIFreeDeviceInfo(devices);
    return id;
}

class X11InputConfinementTest : public testing::Test {
protected:
    X11InputConfinementTest() {
        desktop_.SetMonitors(kPrimaryThenPen);
        previousSource_ = SetMonitorSource(&source_);
        previousEnforcer_ = SetCursorEnforcer(&enforcer_);
        Session().ParamsEx().SetValue("AdvancedSignature.MouseControl", "1");
    }
    ~X11InputConfinementTest() override {
        manager_.Remove("");
        SetCursorEnforcer(previousEnforcer_);
        SetMonitorSource(previousSource_);
    }

    TQoMemorySession& Session() { return environment_.Session(); }
    Display* TestConnection() { return desktop_.Connection(); }

    // Hands the enforcer what the server sends it, as the program's event loop does, until the condition holds;
    // false when it does not within a few seconds.
    bool HandleServerEventsUntil(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            pollfd readable{enforcer_.ConnectionDescriptor(), POLLIN, 0};
            ::poll(&readable, 1, 50);
            enforcer_.ProcessPendingEvents();
        }
        return true;
    }
    // Hands the enforcer the events that the server sent it for the requests made so far (the server has sent
    // them by the time it answered the test's last request); false when none come.
    bool HandleEventsSentSoFar() {
        XSync(TestConnection(), False);
        pollfd readable{enforcer_.ConnectionDescriptor(), POLLIN, 0};
        if (::poll(&readable, 1, 5000) != 1) {
            return false;
        }
        while (enforcer_.ProcessPendingEvents()) {
        }
        return true;
    }
    bool PointerComesInto(const TRect& area) {
        return HandleServerEventsUntil([&] { return Contains(area, desktop_.Pointer()); });
    }

    std::string NameOf(int deviceId) {
        int count = 0;
        XIDeviceInfo* device = XIQueryDevice(TestConnection(), deviceId, &count);
        std::string name = count == 1 ? device->name : "";
        XIFreeDeviceInfo(device);
        return name;
    }

    // Whether another client holds the device: the test's own grab of it is refused.
    bool HeldByTheEnforcer(int deviceId) {
        Display* display = TestConnection();
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XIEventMask mask{deviceId, sizeof bits, bits};
        const Status status = XIGrabDevice(display, deviceId, DefaultRootWindow(display), CurrentTime, None,
                                           XIGrabModeAsync, XIGrabModeAsync, False, &mask);
        if (status == GrabSuccess) {
            XIUngrabDevice(display, deviceId, CurrentTime);
        }
        XSync(display, False);
        return status == AlreadyGrabbed;
    }

    void SetDeviceEnabled(int deviceId, bool enabled) {
        Display* display = TestConnection();
        unsigned char value = enabled ? 1 : 0;
        XIChangeProperty(display, deviceId, XInternAtom(display, "Device Enabled", False), XA_INTEGER, 8,
                         PropModeReplace, &value, 1);
        XSync(display, False);
    }

    test::SessionEnvironment environment_;
    test::XorgInputServer server_{kScreenWidth, kScreenHeight};
    test::TestDesktop desktop_{server_.DisplayName()};
    TRandRMonitorSource source_{server_.DisplayName()};
    TX11CursorEnforcer enforcer_{server_.DisplayName()};
    TQOCursorManager manager_;
    IMonitorSource* previousSource_ = nullptr;
    ICursorEnforcer* previousEnforcer_ = nullptr;
};

// The server's own account of its devices (types, touch modes, valuator modes) tells the pens and touch screens
// from the mice.
TEST_F(X11InputConfinementTest, TheServersPensAndTouchScreensAreToldFromItsMice) {
    std::map<std::string, bool> held;
    const std::vector<TPointerDeviceFacts> devices = QueryPointerDevices(TestConnection());
    for (const TPointerDeviceFacts& device : devices) {
        held[NameOf(device.Id)] = IsPenOrTouchDevice(device);
    }
    EXPECT_EQ(held, (std::map<std::string, bool>{{"Virtual core XTEST pointer", false},
                                                 {test::XorgInputServer::kMouseName, false},
                                                 {test::XorgInputServer::kAbsoluteMouseName, false},
                                                 {test::XorgInputServer::kTouchscreenName, true},
                                                 {test::XorgInputServer::kPenName, true}}));
}

// One event of the mouse or of XTEST, at any slant, from each corner and edge of the primary: the barriers alone
// (no event is handed to the enforcer here) keep the pointer on the primary.
TEST_F(X11InputConfinementTest, SlantedMovesFromTheCornersAndEdgesStayOnThePrimary) {
    struct Move {
        TPoint From;
        int Dx;
        int Dy;
    };
    const Move moves[] = {
        {{1919, 0}, 3, 3},     {{1000, 1079}, 1500, -300}, {{1000, 0}, 3000, 500},    {{1919, 1079}, 40, 7},
        {{1919, 1079}, 7, 40}, {{0, 0}, -30, -9},          {{0, 1079}, -9, 30},       {{1919, 540}, 900, -700},
        {{0, 540}, -500, 800}, {{960, 0}, 1500, -200},     {{960, 1079}, -1500, 300}, {{1910, 5}, 2000, -40},
    };
    manager_.AddFormConstraints(Session(), "1");
    ASSERT_EQ(manager_.Count(), 1);
    for (const bool xtest : {false, true}) {
        for (const Move& move : moves) {
            desktop_.WarpPointer(move.From);
            if (xtest) {
                desktop_.MovePointerBy(move.Dx, move.Dy);
            } else {
                server_.Mouse().MoveBy(move.Dx, move.Dy);
            }
            const TPoint at = desktop_.Pointer();
            EXPECT_TRUE(Contains(kPrimary, at))
                << (xtest ? "XTEST" : "mouse") << " from (" << move.From.X << ", " << move.From.Y << ") by (" << move.Dx
                << ", " << move.Dy << ") ends at (" << at.X << ", " << at.Y << ")";
        }
    }
}

// What barriers cannot stop: an absolute move of XTEST (a remote-desktop client) or of an absolute mouse comes
// back once the enforcer has handled its event; another client's warp makes no event, so the pointer comes back
// with the next motion.
TEST_F(X11InputConfinementTest, APointerTakenOutIsBroughtBackToTheNearestPointInside) {
    desktop_.WarpPointer({500, 500});
    manager_.AddFormConstraints(Session(), "1");

    desktop_.MovePointerTo({2500, 300});
    ASSERT_TRUE(PointerComesInto(kPrimary));
    EXPECT_EQ(desktop_.Pointer(), (TPoint{1919, 300}));

    server_.AbsoluteMouse().MoveTo(2600, 700, kScreenWidth, kScreenHeight);
    ASSERT_TRUE(PointerComesInto(kPrimary));
    EXPECT_EQ(desktop_.Pointer(), (TPoint{1919, 700}));

    desktop_.WarpPointer({2500, 800});
    server_.Mouse().MoveBy(0, 1);
    ASSERT_TRUE(PointerComesInto(kPrimary));
    EXPECT_EQ(desktop_.Pointer().X, 1919);
}

// The absolute mouse of a virtual machine stays a mouse: it moves and clicks on the primary and is held at its
// edges. The touch screen and the pen are kept off the cursor, also after they were disabled and enabled again.
TEST_F(X11InputConfinementTest, TheAbsoluteMouseStaysAMouseWhileTouchAndPenAreSwallowed) {
    Display* display = TestConnection();
    const Window target = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1920, 1080, 0, 0, 0);
    XSelectInput(display, target, ButtonPressMask);
    XMapWindow(display, target);
    XSync(display, False);
    desktop_.WarpPointer({100, 100});
    manager_.AddFormConstraints(Session(), "1");

    server_.AbsoluteMouse().MoveTo(500, 400, kScreenWidth, kScreenHeight);
    EXPECT_EQ(desktop_.Pointer(), (TPoint{500, 400}));
    server_.AbsoluteMouse().Click(1);
    XSync(display, False);
    XEvent press;
    EXPECT_TRUE(XCheckWindowEvent(display, target, ButtonPressMask, &press));
    server_.AbsoluteMouse().MoveTo(2600, 500, kScreenWidth, kScreenHeight);
    ASSERT_TRUE(PointerComesInto(kPrimary));
    EXPECT_EQ(desktop_.Pointer(), (TPoint{1919, 500}));

    const int touchscreen = DeviceId(display, test::XorgInputServer::kTouchscreenName);
    const int pen = DeviceId(display, test::XorgInputServer::kPenName);
    const auto swallowed = [&] {
        const TPoint before = desktop_.Pointer();
        server_.Touchscreen().Tap(300, 300, kScreenWidth, kScreenHeight);
        const TPoint afterTouch = desktop_.Pointer();
        server_.Pen().MoveTo(600, 200, kScreenWidth, kScreenHeight);
        return afterTouch == before && desktop_.Pointer() == before;
    };
    EXPECT_TRUE(HeldByTheEnforcer(touchscreen));
    EXPECT_TRUE(HeldByTheEnforcer(pen));
    EXPECT_TRUE(swallowed());

    // A device disabled (on a VT switch, on suspend) and enabled again drives the cursor again, whatever the
    // server kept of its grab, until the enforcer has grabbed it anew.
    for (const int device : {touchscreen, pen}) {
        SetDeviceEnabled(device, false);
        SetDeviceEnabled(device, true);
    }
    server_.Touchscreen().Reconnect();
    server_.Pen().Reconnect();
    ASSERT_TRUE(HandleEventsSentSoFar());
    EXPECT_TRUE(HeldByTheEnforcer(touchscreen));
    EXPECT_TRUE(HeldByTheEnforcer(pen));
    EXPECT_TRUE(swallowed());

    manager_.RemoveFormConstraints(Session(), "1");
    EXPECT_FALSE(HeldByTheEnforcer(pen));
    XDestroyWindow(display, target);
}

// The monitors swapped while a form is open: the confinement takes the new primary's rectangle.
TEST_F(X11InputConfinementTest, TheMouseIsHeldOnTheNewPrimaryAfterTheMonitorsChange) {
    desktop_.WarpPointer({500, 500});
    manager_.AddFormConstraints(Session(), "1");
    desktop_.SetMonitors(kPenThenPrimary);
    ASSERT_TRUE(HandleServerEventsUntil([&] { return manager_.LastSet()->Rules.front().Rect == kPrimaryOnTheRight; }));
    EXPECT_EQ(manager_.LastSet()->Tag, "@PMC");
    ASSERT_TRUE(PointerComesInto(kPrimaryOnTheRight));

    desktop_.WarpPointer({2000, 1079});
    server_.Mouse().MoveBy(-3000, -500);
    EXPECT_TRUE(Contains(kPrimaryOnTheRight, desktop_.Pointer()));
    desktop_.WarpPointer({2000, 1079});
    desktop_.MovePointerBy(-3000, -500);
    EXPECT_TRUE(Contains(kPrimaryOnTheRight, desktop_.Pointer()));
}

} // namespace
} // namespace qo
