// The mouse confinement on a real X server with real input devices: Xorg with the dummy video driver and the
// inputtest devices (a mouse, an absolute mouse, a touch screen and a pen), with Qt on it and the program's
// installation of the X11 enforcer in Qt's event loop, its monitor source and cursor manager.
#include "common/scope_exit.h"
#include "core/session/params.h"
#include "core/session/session.h"
#include "devices/screen/cursor_manager.h"
#include "entry/cursor_enforcer_installation.h"
#include "support/fake_monitor_source.h"
#include "support/session_environment.h"
#include "support/x11/request_counter.h"
#include "support/x11/test_desktop.h"
#include "support/x11/xorg_input_server.h"
#include "x11/cover_stacking.h"
#include "x11/pen_devices.h"
#include "x11/randr_monitor_source.h"
#include "x11/x11_cursor_enforcer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <gtest/gtest.h>

// After gtest: Xlib's macros (None) clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <poll.h>
#include <string>
#include <vector>

namespace qo {
namespace {

constexpr int kScreenWidth = 3200;
constexpr int kScreenHeight = 1200;
// A 1920 x 1080 primary monitor with a pen display to its right; below the primary, the screen lies on no monitor.
const TRect kPrimary{0, 0, 1920, 1080};
const TRect kPenDisplay{1920, 0, 3200, 1024};
const std::vector<test::TestMonitor> kPrimaryThenPen{{"PRIMARY", kPrimary, true}, {"PEN", kPenDisplay, false}};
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

// Runs Qt's event loop, in which the program's installation takes the enforcer's passes, until the condition
// holds; false when it does not within the time given. The condition is looked at after each event handled.
bool RunEventLoopUntil(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(limit);
    while (!condition()) {
        if (!deadline.isActive()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// One turn of Qt's event loop up to where it would sleep, as the program's takes it.
void TurnEventLoop() {
    QTimer::singleShot(0, [] {});
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Whether the enforcer's connection has events for a pass, waiting for them the time given.
bool EventsWait(TX11CursorEnforcer& enforcer, int timeoutMs) {
    pollfd readable{enforcer.ConnectionDescriptor(), POLLIN, 0};
    return enforcer.HasQueuedEvents() || ::poll(&readable, 1, timeoutMs) == 1;
}

// Hands the enforcer the events that the server sent it for the test's requests so far (the server has sent them
// by the time it answered the test's last request), pass after pass until it falls quiet; false when none come,
// or when its own requests keep bringing more (a raise that makes a raise).
bool HandleEventsSentSoFar(TX11CursorEnforcer& enforcer, Display* testConnection) {
    constexpr int kPassesToFallQuiet = 10;
    XSync(testConnection, False);
    if (!EventsWait(enforcer, 5000)) {
        return false;
    }
    for (int pass = 0; pass < kPassesToFallQuiet; ++pass) {
        enforcer.ProcessPendingEvents();
        if (!EventsWait(enforcer, 0)) {
            return true;
        }
    }
    return false;
}

// Lets each party take what it has received, round after round, until none has anything left; false when they
// are not quiet after the rounds given. A party answers whether it had anything.
bool FallQuiet(const std::vector<std::function<bool()>>& parties, int rounds) {
    for (int round = 0; round < rounds; ++round) {
        bool any = false;
        for (const auto& party : parties) {
            any = party() || any;
        }
        if (!any) {
            return true;
        }
    }
    return false;
}

// A pass of the enforcer as a party of FallQuiet.
std::function<bool()> PassOf(TX11CursorEnforcer& enforcer) {
    return [&enforcer] {
        if (!EventsWait(enforcer, 0)) {
            return false;
        }
        enforcer.ProcessPendingEvents();
        return true;
    };
}

// The top-level window that takes what lands at the point, as the server stacks them.
Window WindowAt(Display* display, TPoint point) {
    Window child = None;
    int x = 0;
    int y = 0;
    const Window root = DefaultRootWindow(display);
    XTranslateCoordinates(display, root, root, point.X, point.Y, &x, &y, &child);
    return child;
}

int CountOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// A plain window of the test's connection that records the presses that reach it.
class PressRecorder {
public:
    PressRecorder(Display* display, const TRect& area)
        : display_(display), window_(XCreateSimpleWindow(display, DefaultRootWindow(display), area.Left, area.Top,
                                                         area.Width(), area.Height(), 0, 0, 0)) {
        XSelectInput(display_, window_, ButtonPressMask);
        XMapWindow(display_, window_);
        XSync(display_, False);
    }
    ~PressRecorder() {
        XDestroyWindow(display_, window_);
        XSync(display_, False);
    }
    PressRecorder(const PressRecorder&) = delete;
    PressRecorder& operator=(const PressRecorder&) = delete;

    Window Id() const { return window_; }
    // Whether a press reached it since the last call, of what the server has handled so far.
    bool TookPress() {
        XSync(display_, False);
        bool took = false;
        XEvent press;
        while (XCheckWindowEvent(display_, window_, ButtonPressMask, &press)) {
            took = true;
        }
        return took;
    }

private:
    Display* display_;
    Window window_;
};

// Another client's window that goes back on top whenever a sibling is mapped or restacked, as a window that insists
// on being on top does.
class InsistingWindow {
public:
    InsistingWindow(const std::string& displayName, const TRect& area) : display_(OpenDisplay(displayName)) {
        Display* display = display_.get();
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        window_ = XCreateWindow(display, DefaultRootWindow(display), area.Left, area.Top, area.Width(), area.Height(),
                                0, CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
        XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
        XMapWindow(display, window_);
        XSync(display, False);
    }

    // Takes the notices received so far and raises the window when a sibling went above it; answers whether any
    // came.
    bool Insist() {
        Display* display = display_.get();
        XSync(display, False);
        bool any = false;
        bool raise = false;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            any = true;
            switch (event.type) {
            case MapNotify:
                raise = raise || event.xmap.window != window_;
                break;
            case ConfigureNotify:
                raise = raise || event.xconfigure.window != window_;
                break;
            case CirculateNotify:
                raise = raise || event.xcirculate.window != window_;
                break;
            default:
                break;
            }
        }
        if (raise) {
            XRaiseWindow(display, window_);
            XSync(display, False);
        }
        return any;
    }

private:
    TDisplayHandle display_;
    Window window_;
};

// Qt's xcb platform on the test's server, as the program's application object has it.
struct QtOnDisplay {
    explicit QtOnDisplay(const std::string& displayName)
        : Arguments{"qoca", "-platform", "xcb", "-display", displayName}, Argv{Arguments[0].data(), Arguments[1].data(),
                                                                               Arguments[2].data(), Arguments[3].data(),
                                                                               Arguments[4].data(), nullptr},
          Application(Argc, Argv.data()) {}

    std::array<std::string, 5> Arguments;
    std::array<char*, 6> Argv;
    int Argc = 5;
    QGuiApplication Application;
};

class X11InputConfinementTest : public testing::Test {
protected:
    // Qt starts on the monitors laid out, as the program does on a desktop: no change of screens waits for it.
    X11InputConfinementTest() {
        desktop_.SetMonitors(kPrimaryThenPen);
        qt_.emplace(server_.DisplayName());
        installation_.emplace();
        previousSource_ = SetMonitorSource(&source_);
        Session().ParamsEx().SetValue("AdvancedSignature.MouseControl", "1");
    }
    ~X11InputConfinementTest() override {
        manager_.Remove("");
        if (scaled_) {
            SetCursorEnforcer(installedEnforcer_);
        }
        units_.reset();
        SetMonitorSource(previousSource_);
    }

    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        ASSERT_NE(installation_->X11Enforcer(), nullptr);
    }

    TQoMemorySession& Session() { return environment_.Session(); }
    Display* TestConnection() { return desktop_.Connection(); }
    TX11CursorEnforcer& Enforcer() { return *installation_->X11Enforcer(); }

    bool HandleServerEventsUntil(const std::function<bool()>& condition) { return RunEventLoopUntil(condition); }
    bool HandleEventsSentSoFar() { return qo::HandleEventsSentSoFar(Enforcer(), TestConnection()); }
    bool PointerComesInto(const TRect& area) {
        return HandleServerEventsUntil([&] { return Contains(area, desktop_.Pointer()); });
    }
    // A form held on a screen at the scale given: the monitor list in Qt's units, and an enforcer at that scale in
    // place of the installation's.
    TX11CursorEnforcer& HoldAFormAtScale(double scale, std::vector<TMonitorInfo> units) {
        units_.emplace(std::move(units));
        scaled_.emplace(server_.DisplayName(), scale);
        installedEnforcer_ = SetCursorEnforcer(&*scaled_);
        desktop_.WarpPointer({1000, 500});
        manager_.AddFormConstraints(Session(), "1");
        return *scaled_;
    }
    // A click with a position of its own, as a remote-desktop client sends one; whether it reached the window.
    bool ClickAtReaches(TPoint point, PressRecorder& window) {
        desktop_.MovePointerTo(point);
        desktop_.Click(1);
        return window.TookPress();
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
    std::optional<QtOnDisplay> qt_;
    std::optional<TCursorEnforcerInstallation> installation_;
    std::optional<test::FakeMonitorSource> units_;
    std::optional<TX11CursorEnforcer> scaled_;
    ICursorEnforcer* installedEnforcer_ = nullptr;
    TQOCursorManager manager_;
    IMonitorSource* previousSource_ = nullptr;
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

// What barriers cannot stop: an absolute move of XTEST (a remote-desktop client) or of an absolute mouse, and
// another client's warp, which makes no input event at all, come back once the enforcer has seen the pointer on
// a cover, with no further input.
TEST_F(X11InputConfinementTest, APointerTakenOutIsBroughtBackToTheNearestPointInside) {
    struct Case {
        const char* Name;
        std::function<void()> TakeOut;
        TPoint Back;
    };
    const Case cases[] = {
        {"an absolute move of XTEST",
         [&] {
             desktop_.MovePointerTo({2500, 300});
         },
         {1919, 300}},
        {"an absolute mouse",
         [&] { server_.AbsoluteMouse().MoveTo(2600, 700, kScreenWidth, kScreenHeight); },
         {1919, 700}},
        {"another client's warp",
         [&] {
             desktop_.WarpPointer({2500, 800});
         },
         {1919, 800}},
    };
    desktop_.WarpPointer({500, 500});
    manager_.AddFormConstraints(Session(), "1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        c.TakeOut();
        // Within a second, and the loop sleeps on the connection meanwhile: no motion or poll brings it back.
        ASSERT_TRUE(RunEventLoopUntil([&] { return Contains(kPrimary, desktop_.Pointer()); }, std::chrono::seconds(1)));
        EXPECT_EQ(desktop_.Pointer(), c.Back);
    }
}

// The absolute mouse of a virtual machine stays a mouse: it moves and clicks on the primary and is held at its
// edges. The touch screen and the pen are kept off the cursor, also after they were disabled and enabled again.
TEST_F(X11InputConfinementTest, TheAbsoluteMouseStaysAMouseWhileTouchAndPenAreSwallowed) {
    Display* display = TestConnection();
    PressRecorder target(display, kPrimary);
    desktop_.WarpPointer({100, 100});
    manager_.AddFormConstraints(Session(), "1");

    server_.AbsoluteMouse().MoveTo(500, 400, kScreenWidth, kScreenHeight);
    EXPECT_EQ(desktop_.Pointer(), (TPoint{500, 400}));
    server_.AbsoluteMouse().Click(1);
    EXPECT_TRUE(target.TookPress());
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

// What lands outside the held rectangle with a position of its own reaches no window there, before the enforcer
// has had a turn of the event loop, and the pointer comes back inside; while the confinement is suspended, and once the
// form is gone, the same click reaches the window.
TEST_F(X11InputConfinementTest, AClickOutsideTheHeldRectangleReachesNoWindow) {
    struct Case {
        const char* Name;
        std::function<void()> ClickOutside;
    };
    const Case cases[] = {
        {"an absolute move of XTEST and a click sent at once, as remote-desktop servers send them",
         [&] {
             desktop_.MovePointerTo({2600, 600});
             desktop_.Click(1);
         }},
        {"a click of the absolute mouse carrying its position",
         [&] {
             server_.AbsoluteMouse().ClickAt(2500, 400, 1, kScreenWidth, kScreenHeight);
         }},
        {"another client's warp and a click of the mouse with no motion",
         [&] {
             desktop_.WarpPointer({2500, 300});
             server_.Mouse().Click(1);
         }},
    };
    PressRecorder penDisplay(TestConnection(), kPenDisplay);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        desktop_.WarpPointer({500, 500});
        manager_.AddFormConstraints(Session(), "1");
        c.ClickOutside();
        EXPECT_FALSE(penDisplay.TookPress());
        EXPECT_TRUE(PointerComesInto(kPrimary));

        manager_.SetSuspended(true); // a message box
        c.ClickOutside();
        EXPECT_TRUE(penDisplay.TookPress()) << "suspended";
        manager_.SetSuspended(false);
        manager_.RemoveFormConstraints(Session(), "1");
        c.ClickOutside();
        EXPECT_TRUE(penDisplay.TookPress()) << "removed";
    }
}

// Another client's window mapped or raised above the covers while the form is held takes no click either: the
// covers go on top again, and raising them makes no further raise.
TEST_F(X11InputConfinementTest, AWindowPutAboveTheCoversTakesNoClick) {
    Display* display = TestConnection();
    struct Case {
        const char* Name;
        std::function<void(PressRecorder&)> PutAbove;
    };
    const Case cases[] = {
        {"mapped after the covers",
         [](PressRecorder&) {
         }},
        {"raised again",
         [display](PressRecorder& window) {
             XRaiseWindow(display, window.Id());
         }},
    };
    desktop_.WarpPointer({500, 500});
    manager_.AddFormConstraints(Session(), "1");
    PressRecorder penDisplay(display, kPenDisplay); // mapped now, on top of the covers
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        c.PutAbove(penDisplay);
        ASSERT_TRUE(HandleEventsSentSoFar());
        desktop_.MovePointerTo({2600, 600});
        desktop_.Click(1);
        EXPECT_FALSE(penDisplay.TookPress());
        EXPECT_TRUE(PointerComesInto(kPrimary));
    }
}

// A cover that another client moves down (lowered, or sent to the bottom as a window manager's "circle down"
// does) rises again above the window it let through, before a click reaches that window.
TEST_F(X11InputConfinementTest, ACoverMovedDownRisesAgain) {
    Display* display = TestConnection();
    struct Case {
        const char* Name;
        std::function<void()> MoveDown;
    };
    const Case cases[] = {
        {"lowered",
         [&] {
             XLowerWindow(display, WindowAt(display, {2600, 600}));
         }},
        {"the root's children circulated down",
         [&] {
             XCirculateSubwindowsDown(display, DefaultRootWindow(display));
         }},
    };
    PressRecorder penDisplay(display, kPenDisplay);
    desktop_.WarpPointer({500, 500});
    manager_.AddFormConstraints(Session(), "1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        c.MoveDown();
        ASSERT_EQ(WindowAt(display, {2600, 600}), penDisplay.Id());
        ASSERT_TRUE(HandleEventsSentSoFar());
        EXPECT_FALSE(ClickAtReaches({2600, 600}, penDisplay));
        EXPECT_TRUE(PointerComesInto(kPrimary));
    }
}

// A window that goes back on top whenever the covers rise, and the covers of a second copy of the program holding
// its own form: the enforcer falls quiet after a few raises, or none, and a click outside still reaches no window
// below the covers.
TEST_F(X11InputConfinementTest, TheCoversFightNoOtherParty) {
    Display* display = TestConnection();
    PressRecorder penDisplay(display, kPenDisplay);
    desktop_.WarpPointer({500, 500});
    manager_.AddFormConstraints(Session(), "1");
    ASSERT_TRUE(HandleEventsSentSoFar());
    {
        SCOPED_TRACE("a window that insists on being on top");
        InsistingWindow insisting(server_.DisplayName(), {3000, 900, 3100, 1000});
        const auto insist = [&] {
            return insisting.Insist();
        };
        ASSERT_TRUE(HandleEventsSentSoFar());
        EXPECT_TRUE(FallQuiet({PassOf(Enforcer()), insist}, 2 * TRaisePace::kRaisesInABurst + 4));
        EXPECT_EQ(CountOf(environment_.ProgramLog(), "keeps coming back above the covers"), 1);
        EXPECT_FALSE(ClickAtReaches({2600, 600}, penDisplay));
        EXPECT_TRUE(PointerComesInto(kPrimary));
    }
    ASSERT_TRUE(HandleEventsSentSoFar());
    {
        SCOPED_TRACE("a second copy of the program");
        TX11CursorEnforcer second(server_.DisplayName());
        TLowLevelMouseHook secondHook;
        ASSERT_TRUE(second.Install(secondHook));
        TCursorConstraints set;
        set.Name = "1";
        set.AddRect(kPrimary, {kInputMouse}, {});
        second.Apply(&set, false);
        EXPECT_TRUE(FallQuiet({PassOf(Enforcer()), PassOf(second)}, 3));
        EXPECT_EQ(CountOf(environment_.ProgramLog(), "keeps coming back above the covers"), 1);
        EXPECT_FALSE(ClickAtReaches({2600, 600}, penDisplay));
        second.Uninstall();
    }
}

// A desktop listens for presses on the root window; what lands on a cover goes no further.
TEST_F(X11InputConfinementTest, APressOnACoverReachesNoListenerOnTheRootWindow) {
    Display* display = TestConnection();
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, ButtonPressMask);
    const ScopeExit stopListening([&] {
        XSelectInput(display, root, NoEventMask);
        XSync(display, False);
    });
    desktop_.WarpPointer({500, 500});
    manager_.AddFormConstraints(Session(), "1");
    desktop_.MovePointerTo({2600, 600});
    desktop_.Click(1);
    XEvent press;
    EXPECT_FALSE(XCheckWindowEvent(display, root, ButtonPressMask, &press));
}

// The covers begin at the first column and row outside the rectangle: a click there is taken, one on the last
// column and row inside reaches the window.
TEST_F(X11InputConfinementTest, TheFirstColumnAndRowOutsideAreCovered) {
    PressRecorder screen(TestConnection(), {0, 0, kScreenWidth, kScreenHeight});
    desktop_.WarpPointer({500, 500});
    manager_.AddFormConstraints(Session(), "1");
    for (const TPoint outside : {TPoint{1920, 500}, TPoint{1000, 1080}, TPoint{1920, 1080}}) {
        SCOPED_TRACE(testing::Message() << "(" << outside.X << ", " << outside.Y << ")");
        EXPECT_FALSE(ClickAtReaches(outside, screen));
        EXPECT_TRUE(PointerComesInto(kPrimary));
    }
    EXPECT_TRUE(ClickAtReaches({1919, 1079}, screen));
}

// A window dragged across the screen restacks nothing: its moves cost the enforcer no request. Raising it does.
TEST_F(X11InputConfinementTest, OnlyARestackCostsTheEnforcerARequest) {
    Display* display = TestConnection();
    desktop_.WarpPointer({500, 500});
    manager_.AddFormConstraints(Session(), "1");
    PressRecorder dragged(display, {2000, 100, 2200, 300});
    ASSERT_TRUE(HandleEventsSentSoFar());
    const Window cover = WindowAt(display, {2600, 600});
    test::CoreRequestCounter whileDragged(server_.DisplayName(), cover);
    for (int step = 1; step <= 20; ++step) {
        XMoveWindow(display, dragged.Id(), 2000 + 40 * step, 100 + 20 * step);
        ASSERT_TRUE(HandleEventsSentSoFar());
    }
    EXPECT_EQ(whileDragged.Stop(), 0);
    test::CoreRequestCounter whenRaised(server_.DisplayName(), cover);
    XRaiseWindow(display, dragged.Id());
    ASSERT_TRUE(HandleEventsSentSoFar());
    EXPECT_GT(whenRaised.Stop(), 0);
}

// The server closes the enforcer's connection (xkill, a window manager closing the client that owns the covers):
// the confinement goes, the log says so once, and the program goes on, its forms shown and closed as before.
TEST_F(X11InputConfinementTest, ALostConnectionLetsTheConfinementGo) {
    Display* display = TestConnection();
    PressRecorder penDisplay(display, kPenDisplay);
    desktop_.WarpPointer({500, 500});
    manager_.AddFormConstraints(Session(), "1");
    XKillClient(display, WindowAt(display, {2600, 600}));
    XSync(display, False);
    ASSERT_TRUE(HandleServerEventsUntil([&] { return Enforcer().ConnectionDescriptor() < 0; }));

    EXPECT_TRUE(ClickAtReaches({2600, 600}, penDisplay));
    manager_.SetSuspended(true);
    manager_.SetSuspended(false);
    manager_.RemoveFormConstraints(Session(), "1");
    manager_.AddFormConstraints(Session(), "2");
    manager_.RestoreSessionCursorPosition(Session(), "");
    manager_.RemoveFormConstraints(Session(), "2");
    desktop_.MovePointerTo({2600, 600});
    EXPECT_EQ(desktop_.Pointer(), (TPoint{2600, 600}));
    EXPECT_EQ(CountOf(environment_.ProgramLog(), "the connection to the X server was closed"), 1);
}

// The pointer's raw buttons reach the hook, with the pointer's place, whatever window lies under it.
TEST_F(X11InputConfinementTest, RawButtonsReachTheHookWithThePointersPlace) {
    std::vector<TMouseMessage> messages;
    std::vector<TPoint> places;
    TLowLevelMouseHook hook;
    hook.OnPreExecute = [&](TCustomHook&, THookMsg& msg) {
        const TMouseMessage message = TLowLevelMouseHook::MessageOf(msg);
        if (message != TMouseMessage::Move) {
            messages.push_back(message);
            places.push_back(hook.MouseData()->Point);
        }
    };
    hook.SetActive(true);
    TCursorConstraints set;
    set.Name = "1";
    set.AddRect(kPrimary, {kInputMouse}, {});
    Enforcer().Apply(&set, false);
    desktop_.WarpPointer({700, 300});

    for (const int button : {Button1, Button3, Button2}) {
        server_.Mouse().Click(button);
    }
    ASSERT_TRUE(HandleServerEventsUntil([&] { return messages.size() >= 6; }));
    EXPECT_EQ(messages,
              (std::vector<TMouseMessage>{TMouseMessage::LeftDown, TMouseMessage::LeftUp, TMouseMessage::RightDown,
                                          TMouseMessage::RightUp, TMouseMessage::MiddleDown, TMouseMessage::MiddleUp}));
    EXPECT_EQ(places, std::vector<TPoint>(6, TPoint{700, 300}));
}

// At a screen scale of 2 the monitor list's primary (0, 0, 960, 540) is the server's (0, 0, 1920, 1080): the
// pointer reaches its last pixel column and row, and a move inside is left where it ends.
TEST_F(X11InputConfinementTest, AtScaleTwoTheWholePrimaryIsReachable) {
    TX11CursorEnforcer& scaled = HoldAFormAtScale(2.0, {{"PRIMARY", {0, 0, 960, 540}, {0, 0, 960, 540}, true},
                                                        {"PEN", {1920, 0, 2560, 512}, {1920, 0, 2560, 512}, false}});
    struct Move {
        TPoint From;
        int Dx;
        int Dy;
        TPoint To;
    };
    const Move moves[] = {
        {{1000, 500}, 10, 10, {1010, 510}},   {{1900, 500}, 40, 0, {1919, 500}}, {{500, 1060}, 0, 40, {500, 1079}},
        {{1909, 1069}, 10, 10, {1919, 1079}}, {{10, 10}, -10, -10, {0, 0}},
    };
    for (const Move& move : moves) {
        desktop_.WarpPointer(move.From);
        desktop_.MovePointerBy(move.Dx, move.Dy);
        ASSERT_TRUE(qo::HandleEventsSentSoFar(scaled, TestConnection()));
        const TPoint at = desktop_.Pointer();
        EXPECT_EQ(at, move.To) << "from (" << move.From.X << ", " << move.From.Y << ") by (" << move.Dx << ", "
                               << move.Dy << ") ends at (" << at.X << ", " << at.Y << ")";
    }
}

// At a screen scale of 0.5 the monitor list's primary (0, 0, 3840, 2160) is the server's (0, 0, 1920, 1080), and its
// last coordinate inside, 3839, shares the pixel column 1920 with the edge: a pointer taken out comes back to the
// last pixel column inside and stays there.
TEST_F(X11InputConfinementTest, AtScaleHalfAPointerTakenOutComesBackInside) {
    TX11CursorEnforcer& scaled = HoldAFormAtScale(0.5, {{"PRIMARY", {0, 0, 3840, 2160}, {0, 0, 3840, 2160}, true},
                                                        {"PEN", {1920, 0, 4480, 2048}, {1920, 0, 4480, 2048}, false}});
    desktop_.WarpPointer({3000, 300});
    ASSERT_TRUE(qo::HandleEventsSentSoFar(scaled, TestConnection()));
    EXPECT_EQ(desktop_.Pointer(), (TPoint{1919, 300}));
    desktop_.MovePointerBy(0, 10);
    ASSERT_TRUE(qo::HandleEventsSentSoFar(scaled, TestConnection()));
    EXPECT_EQ(desktop_.Pointer(), (TPoint{1919, 310}));
}

// Events that the enforcer's own requests read outside a pass wait in Xlib's queue, where the connection no
// longer shows them: the program's event loop takes them before it sleeps. Here a pen enabled again is grabbed
// at once.
TEST_F(X11InputConfinementTest, EventsReadOutsideAPassAreTakenBeforeTheLoopSleeps) {
    const int pen = DeviceId(TestConnection(), test::XorgInputServer::kPenName);
    manager_.AddFormConstraints(Session(), "1");
    SetDeviceEnabled(pen, false);
    ASSERT_TRUE(HandleEventsSentSoFar());
    SetDeviceEnabled(pen, true);
    Enforcer().WarpPointer(500, 500); // its wait for the server reads the pen's notice
    ASSERT_TRUE(Enforcer().HasQueuedEvents());
    TurnEventLoop(); // nothing more comes to the connection
    EXPECT_TRUE(HeldByTheEnforcer(pen));
}

} // namespace
} // namespace qo
