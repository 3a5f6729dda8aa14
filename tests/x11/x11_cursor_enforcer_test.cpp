#include "x11/x11_cursor_enforcer.h"

#include "common/qo_exception.h"
#include "core/session/params.h"
#include "core/session/session.h"
#include "devices/screen/cursor_manager.h"
#include "support/session_environment.h"
#include "support/x11/test_desktop.h"
#include "x11/randr_monitor_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qo {
namespace {

// A 1920 x 1080 primary monitor with a pen display to its right, on a server of the test's own, with the
// program's monitor source, X11 enforcer and cursor manager on it.
class X11CursorEnforcerTest : public testing::Test {
protected:
    X11CursorEnforcerTest() {
        desktop_.SetMonitors({{"PRIMARY", {0, 0, 1920, 1080}, true}, {"PEN", {1920, 0, 3200, 1024}, false}});
        previousSource_ = SetMonitorSource(&source_);
        previousEnforcer_ = SetCursorEnforcer(&enforcer_);
        Session().ParamsEx().SetValue("AdvancedSignature.MouseControl", "1");
    }
    ~X11CursorEnforcerTest() override {
        manager_.Remove("");
        SetCursorEnforcer(previousEnforcer_);
        SetMonitorSource(previousSource_);
    }

    TQoMemorySession& Session() { return environment_.Session(); }

    test::SessionEnvironment environment_;
    test::TestDesktop desktop_{3200, 1080};
    TRandRMonitorSource source_{desktop_.DisplayName()};
    TX11CursorEnforcer enforcer_{desktop_.DisplayName()};
    TQOCursorManager manager_;
    IMonitorSource* previousSource_ = nullptr;
    ICursorEnforcer* previousEnforcer_ = nullptr;
};

TEST_F(X11CursorEnforcerTest, MouseStaysOnThePrimaryMonitorWhileTheFormIsOpen) {
    desktop_.WarpPointer({1800, 500});
    manager_.AddFormConstraints(Session(), "1");
    ASSERT_EQ(manager_.Count(), 1);
    EXPECT_EQ(manager_.LastSet()->Tag, "@PMC");

    // Every edge stops the pointer on the monitor's last pixel.
    desktop_.MovePointerBy(300, 0);
    EXPECT_EQ(desktop_.Pointer(), (TPoint{1919, 500}));
    desktop_.MovePointerBy(-2100, 0);
    EXPECT_EQ(desktop_.Pointer(), (TPoint{0, 500}));
    desktop_.MovePointerBy(0, -600);
    EXPECT_EQ(desktop_.Pointer(), (TPoint{0, 0}));
    desktop_.MovePointerBy(0, 1200);
    EXPECT_EQ(desktop_.Pointer(), (TPoint{0, 1079}));

    // A message box suspends the confinement; when it goes the pointer comes back and is held again.
    desktop_.MovePointerBy(1800, -579);
    manager_.SetSuspended(true);
    desktop_.MovePointerBy(300, 0);
    EXPECT_EQ(desktop_.Pointer(), (TPoint{2100, 500}));
    manager_.SetSuspended(false);
    EXPECT_EQ(desktop_.Pointer(), (TPoint{1919, 500}));
    desktop_.MovePointerBy(300, 0);
    EXPECT_EQ(desktop_.Pointer(), (TPoint{1919, 500}));

    manager_.RemoveFormConstraints(Session(), "1");
    desktop_.MovePointerBy(300, 0);
    EXPECT_EQ(desktop_.Pointer(), (TPoint{2219, 500}));
    manager_.RestoreSessionCursorPosition(Session(), "");
    EXPECT_EQ(desktop_.Pointer(), (TPoint{960, 540}));
}

TEST_F(X11CursorEnforcerTest, PointerOnThePenDisplayIsBroughtToTheNearestPointOfThePrimary) {
    desktop_.WarpPointer({2500, 300});
    manager_.AddFormConstraints(Session(), "1");
    EXPECT_EQ(desktop_.Pointer(), (TPoint{1919, 300}));
    desktop_.MovePointerBy(0, 200);
    EXPECT_EQ(desktop_.Pointer(), (TPoint{1919, 500}));
}

TEST(X11CursorEnforcerInstallTest, ServerWithoutPointerBarriersFailsTheHook) {
    test::SessionEnvironment environment;
    // The enforcer is the server's one client: this server aborts when a client leaves while XFIXES is off.
    test::XvfbServer server(800, 600, {"-extension", "XFIXES"});
    TX11CursorEnforcer enforcer(server.DisplayName());
    ICursorEnforcer* previous = SetCursorEnforcer(&enforcer);
    TCursorManager manager;
    TCursorConstraints set;
    set.Name = "1";
    set.AddRect({0, 0, 400, 600}, {kInputMouse}, {});
    try {
        manager.Add(set);
        ADD_FAILURE() << "the hook was installed";
    } catch (const QOException& e) {
        EXPECT_STREQ(e.what(), "TLowLevelMouseHook CREATION FAILED!");
    }
    EXPECT_EQ(manager.Count(), 1);
    EXPECT_FALSE(manager.Hook().Active());
    EXPECT_NE(environment.ProgramLog().find("no pointer barriers (XFixes 5)"), std::string::npos);
    SetCursorEnforcer(previous);
}

TEST(X11CoordinatesTest, ListCoordinatesScaleAboutTheirMonitorsOrigin) {
    struct Case {
        int Coordinate;
        int Origin;
        double Scale;
        int Pixels;
    };
    const Case cases[] = {{960, 0, 1.0, 960},
                          {960, 0, 2.0, 1920},
                          {1280, 0, 1.5, 1920},
                          {2560, 1920, 2.0, 3200},
                          {1920, 1920, 1.5, 1920}};
    for (const Case& c : cases) {
        EXPECT_EQ(ToServerPixels(c.Coordinate, c.Origin, c.Scale), c.Pixels) << c.Coordinate << " " << c.Scale;
    }
}

// A pixel belongs to the coordinate whose pixels hold it: the last pixel column of a monitor is its last
// coordinate, left of the origin as well, and every coordinate comes back from its own first pixel.
TEST(X11CoordinatesTest, PixelsBelongToTheCoordinateThatHoldsThem) {
    struct Case {
        int Pixel;
        int Origin;
        double Scale;
        int Coordinate;
    };
    const Case cases[] = {{1919, 0, 2.0, 959}, {1918, 0, 2.0, 959}, {1920, 0, 2.0, 960}, {3199, 1920, 2.0, 2559},
                          {-1, 0, 2.0, -1},    {-2, 0, 2.0, -1},    {-3, 0, 2.0, -2},    {-1281, -1280, 2.0, -1281},
                          {1, 0, 1.25, 1},     {2, 0, 1.25, 1},     {3, 0, 1.25, 2},     {1919, 0, 1.5, 1279},
                          {500, 0, 1.0, 500}};
    for (const Case& c : cases) {
        EXPECT_EQ(FromServerPixels(c.Pixel, c.Origin, c.Scale), c.Coordinate) << c.Pixel << " " << c.Scale;
    }
    for (const double scale : {1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0}) {
        for (int coordinate = -300; coordinate <= 300; ++coordinate) {
            const int first = ToServerPixels(coordinate, 0, scale);
            const int next = ToServerPixels(coordinate + 1, 0, scale);
            ASSERT_EQ(FromServerPixels(first, 0, scale), coordinate) << coordinate << " " << scale;
            ASSERT_EQ(FromServerPixels(next - 1, 0, scale), coordinate) << coordinate << " " << scale;
        }
    }
}

// What Qt reports is positive and finite; anything else, and scales beyond what a desktop uses, are taken within
// 1/16 and 16, where the pixels of a coordinate are worked out in a few steps.
TEST(X11CoordinatesTest, ScalesOutsideTheUsableRangeAreTakenWithinIt) {
    struct Case {
        double Scale;
        double Taken;
    };
    const Case cases[] = {{0.0, 1.0},         {-2.0, 1.0},      {std::nan(""), 1.0},
                          {5e-324, 1.0 / 16}, {0.01, 1.0 / 16}, {std::numeric_limits<double>::infinity(), 16.0},
                          {100.0, 16.0},      {0.5, 0.5},       {2.0, 2.0}};
    for (const Case& c : cases) {
        EXPECT_EQ(UsableScale(c.Scale), c.Taken) << c.Scale;
        EXPECT_EQ(FromServerPixels(1000, 0, c.Scale), FromServerPixels(1000, 0, c.Taken)) << c.Scale;
        EXPECT_EQ(ToServerPixels(1000, 0, c.Scale), ToServerPixels(1000, 0, c.Taken)) << c.Scale;
    }
}

} // namespace
} // namespace qo
