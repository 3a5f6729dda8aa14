/*
 * Tests cursor confinement over an in-memory desktop that records hook installation, the applied
 * set, the cursor position and whether each sent event passes (Send returns true) or is swallowed.
 * TCursorManager keeps named constraint sets, enforces only the last one added, matches names in
 * any letter case and uninstalls the hook when its last set goes. TQOCursorManager builds a
 * primary-monitor set per form context from the monitor source and the MouseControl parameter. In
 * terminal server mode it instead forwards requests to a bridge from the registered factory and
 * remembers the contexts. Module start-up and shut-down register and unregister the program-wide
 * manager.
 */
#include "devices/screen/cursor_manager.h"

#include "common/qo_exception.h"
#include "core/session/params.h"
#include "core/session/session.h"
#include "core/settings/setting_links.h"
#include "support/fake_cursor_enforcer.h"
#include "support/fake_monitor_source.h"
#include "support/session_environment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qo {
namespace {

using enum TMouseMessage;
using testing::ElementsAre;
using testing::HasSubstr;

// Builds a named set with one rule: the rectangle, mouse kind only, and an empty button mask,
// which admits every button.
TCursorConstraints RectSet(std::string name, TRect rect) {
    TCursorConstraints set;
    set.Name = std::move(name);
    set.AddRect(rect, {kInputMouse}, {});
    return set;
}

// Requires a QOException whose what() equals the text exactly; other exception types are not
// caught here and escape to the test.
void ExpectQOException(const std::function<void()>& action, const std::string& text) {
    try {
        action();
        ADD_FAILURE() << "no exception, expected: " << text;
    } catch (const QOException& e) {
        EXPECT_EQ(std::string(e.what()), text);
    }
}

// Sessions, the program log and a desktop in memory.
class CursorFixture : public testing::Test {
protected:
    test::SessionEnvironment environment_;
    // Tests read what the managers applied from this desktop and push events through its Send.
    test::FakeCursorEnforcer desktop_;
};

class CursorManagerTest : public CursorFixture {
protected:
    // Declared in the derived class, so it is constructed after the desktop and destroyed before
    // it.
    TCursorManager manager_;
};

TEST_F(CursorManagerTest, OnlyTheLastSetApplies) {
    manager_.Add(RectSet("wide", TRect{0, 0, 1000, 1000}));
    manager_.Add(RectSet("narrow", TRect{0, 0, 100, 100}));
    EXPECT_TRUE(desktop_.Installed());
    EXPECT_EQ(desktop_.AppliedSet, "narrow");
    // "narrow" covers 0..99 on each axis because Right and Bottom are excluded, so the move to
    // (500, 50) is swallowed: x is clamped to Right - 1 = 99, and y is already inside.
    EXPECT_FALSE(desktop_.Send(Move, {500, 50}));
    EXPECT_EQ(desktop_.Cursor, (TPoint{99, 50}));

    // Removal matches names in any letter case, so "NARROW" removes "narrow" and the earlier
    // "wide" set becomes the applied one.
    manager_.Remove("NARROW");
    EXPECT_EQ(desktop_.AppliedSet, "wide");
    EXPECT_TRUE(desktop_.Send(Move, {500, 50}));
    EXPECT_EQ(desktop_.Cursor, (TPoint{500, 50}));

    // Removing the last set deactivates the hook and uninstalls it from the desktop.
    manager_.Remove("wide");
    EXPECT_EQ(manager_.Count(), 0);
    EXPECT_FALSE(manager_.Hook().Active());
    EXPECT_FALSE(desktop_.Installed());
}

TEST_F(CursorManagerTest, NamesAreUniqueInAnyLetterCaseAndAnEmptyNameRemovesAll) {
    manager_.Add(RectSet("Form", TRect{0, 0, 100, 100}));
    // A duplicate name in another letter case is rejected with the name as passed. The stored set
    // stays unchanged, as its Right of 100 shows.
    ExpectQOException(
        [this] {
            manager_.Add(RectSet("FORM", TRect{0, 0, 50, 50}));
        },
        "Constraints already exists: FORM");
    EXPECT_EQ(manager_.Count(), 1);
    EXPECT_EQ(manager_.LastSet()->Rules.front().Rect.Right, 100);

    manager_.Add(RectSet("other", TRect{0, 0, 50, 50}));
    // An empty name removes every set at once.
    manager_.Remove("");
    EXPECT_EQ(manager_.Count(), 0);
    EXPECT_FALSE(desktop_.Installed());
    EXPECT_TRUE(desktop_.Send(Move, {500, 500}));
}

TEST_F(CursorManagerTest, FailedInstallKeepsTheSetAndTheHookInactive) {
    // Makes the desktop refuse the hook.
    desktop_.FailInstall = true;
    ExpectQOException(
        [this] {
            manager_.Add(RectSet("form", TRect{0, 0, 100, 100}));
        },
        "TLowLevelMouseHook CREATION FAILED!");
    // The failed Add still stores its set, but with the hook inactive every event passes; the next
    // Add, with install allowed, activates the hook and confinement resumes.
    EXPECT_EQ(manager_.Count(), 1);
    EXPECT_FALSE(manager_.Hook().Active());
    EXPECT_TRUE(desktop_.Send(Move, {500, 500}));

    desktop_.FailInstall = false;
    manager_.Add(RectSet("next", TRect{0, 0, 100, 100}));
    EXPECT_TRUE(manager_.Hook().Active());
    EXPECT_FALSE(desktop_.Send(Move, {500, 500}));
}

TEST_F(CursorManagerTest, SuspendedLetsEveryEventPass) {
    manager_.Add(RectSet("form", TRect{0, 0, 100, 100}));
    // Suspension is passed on to the desktop, and events pass while it lasts. After resuming, the
    // move to (600, 500) is clamped on both axes to (99, 99).
    manager_.SetSuspended(true);
    EXPECT_TRUE(desktop_.AppliedSuspended);
    EXPECT_TRUE(desktop_.Send(Move, {500, 500}));
    manager_.SetSuspended(false);
    EXPECT_FALSE(desktop_.AppliedSuspended);
    EXPECT_FALSE(desktop_.Send(Move, {600, 500}));
    EXPECT_EQ(desktop_.Cursor, (TPoint{99, 99}));
}

TEST_F(CursorManagerTest, PenInputIsSwallowedAndTheCursorStays) {
    TCursorConstraints set = RectSet("form", TRect{0, 0, 100, 100});
    // Adds a rule with no rectangle that admits pen and kind 2 input, so matching events are
    // swallowed wherever they are.
    set.AddMask({kInputPen, 2}, {});
    manager_.Add(std::move(set));
    desktop_.Cursor = TPoint{10, 10};
    // The pen driver marks its events with extra information.
    EXPECT_FALSE(desktop_.Send(LeftDown, {500, 500}, 0, 0xFF515700));
    // A swallowed pen event leaves the cursor in place, unlike a clamped mouse event; the right
    // click at (50, 50) is unmarked mouse input inside the rectangle and passes.
    EXPECT_EQ(desktop_.Cursor, (TPoint{10, 10}));
    EXPECT_TRUE(desktop_.Send(RightDown, {50, 50}));
}

// Two monitors side by side unless a test changes them; the primary one is reported second.
class QOCursorManagerTest : public CursorFixture {
protected:
    // Turns mouse control on through the session parameters and registers a bridge factory whose
    // bridges append every call to bridgeCalls_, so terminal-server tests can check the order of
    // requests.
    QOCursorManagerTest() {
        Session().ParamsEx().SetValue("AdvancedSignature.MouseControl", "1");
        SetTerminalServerFactory([this](TQoMemorySession&, const std::string&) {
            auto bridge = std::make_unique<RecordingBridge>();
            bridge->calls = &bridgeCalls_;
            return bridge;
        });
    }
    // Clears the program-wide factory and broker link so that later tests start without them.
    ~QOCursorManagerTest() override {
        SetTerminalServerFactory(nullptr);
        SettingLinks().RemoteSessionWithBroker = nullptr;
    }

    TQoMemorySession& Session() { return environment_.Session(); }
    // Sets both the broker link, made to report a remote session, and the TerminalServerMode
    // parameter.
    void EnterTerminalServerMode() {
        SettingLinks().RemoteSessionWithBroker = [] {
            return true;
        };
        Session().ParamsEx().SetValue("AdvancedSignature.TerminalServerMode", "1");
    }

    // Records each forwarded request as "<verb> <id>"; calls must point at a vector before use,
    // which the factory arranges.
    class RecordingBridge : public ITerminalServerBridge {
    public:
        void PrimaryMonitorConstraints(const std::string& id) override { calls->push_back("constrain " + id); }
        void RemoveConstraints(const std::string& id) override { calls->push_back("remove " + id); }
        void RestoreCursorPosition(const std::string& name) override { calls->push_back("restore " + name); }
        std::vector<std::string>* calls = nullptr;
    };

    // Each entry is an id, the monitor rectangle, the work area and the primary flag; the work
    // areas are smaller, so tests can tell which rectangle a rule uses.
    test::FakeMonitorSource monitors_{{
        {"DP-2", TRect{1920, 0, 3200, 1024}, TRect{1920, 0, 3200, 1000}, false},
        {"DP-1", TRect{0, 0, 1920, 1080}, TRect{0, 0, 1920, 1040}, true},
    }};
    TQOCursorManager manager_;
    std::vector<std::string> bridgeCalls_;
};

TEST_F(QOCursorManagerTest, SignatureFormConfinesTheMouseToThePrimaryMonitor) {
    manager_.AddFormConstraints(Session(), "4242");
    ASSERT_EQ(manager_.Count(), 1);
    // The set is named after the context id, tagged "@PMC", and follows the primary DP-1 even
    // though DP-2 is enumerated first.
    const TCursorConstraints& set = *manager_.LastSet();
    EXPECT_EQ(set.Name, "4242");
    EXPECT_EQ(set.Tag, "@PMC");
    EXPECT_EQ(set.MonitorId, "DP-1");
    ASSERT_EQ(set.Rules.size(), 2u);
    // The first rule uses the full monitor rectangle rather than the work area (1080 high, not
    // 1040), for mouse input only and with any button.
    EXPECT_EQ(set.Rules[0].Rect, (TRect{0, 0, 1920, 1080}));
    EXPECT_TRUE(set.Rules[0].KindMask.Admits(kInputMouse));
    EXPECT_FALSE(set.Rules[0].KindMask.Admits(kInputPen));
    EXPECT_TRUE(set.Rules[0].ButtonMask.Empty());
    // The second rule has no rectangle and admits pen and kind 2 input, so those events are
    // swallowed anywhere on the desktop.
    EXPECT_FALSE(set.Rules[1].HasRect());
    EXPECT_FALSE(set.Rules[1].KindMask.Admits(kInputMouse));
    EXPECT_TRUE(set.Rules[1].KindMask.Admits(kInputPen));
    EXPECT_TRUE(set.Rules[1].KindMask.Admits(2));

    // (2500, 300) lies on DP-2, so the cursor is clamped to DP-1's last column, 1919.
    EXPECT_FALSE(desktop_.Send(Move, {2500, 300}));
    EXPECT_EQ(desktop_.Cursor, (TPoint{1919, 300}));

    // Confining the same form again replaces its set.
    manager_.PrimaryMonitorConstraints("4242");
    EXPECT_EQ(manager_.Count(), 1);

    // Removing the form's constraints empties the manager and events pass again; both steps log
    // their context id.
    manager_.RemoveFormConstraints(Session(), "4242");
    EXPECT_EQ(manager_.Count(), 0);
    EXPECT_TRUE(desktop_.Send(Move, {2500, 300}));
    EXPECT_THAT(environment_.ProgramLog(), HasSubstr("TQOCursorManager.PrimaryMonitorConstraints : AContextID=4242"));
    EXPECT_THAT(environment_.ProgramLog(), HasSubstr("TQOCursorManager.RemoveConstraints - AContextId=4242, TS=False"));
}

// When the monitors change while a form is open, its primary-monitor set takes the new primary monitor and is
// applied again; a set of other rules keeps its rectangle.
TEST_F(QOCursorManagerTest, ThePrimaryMonitorSetFollowsTheMonitors) {
    TCursorConstraints other;
    other.Name = "other";
    other.AddRect({0, 0, 100, 100}, {kInputMouse}, {});
    manager_.Add(other);
    // Added after "other", so the form's set is the last and applied one.
    manager_.AddFormConstraints(Session(), "4242");

    monitors_.Monitors = {{"DP-2", TRect{0, 0, 1280, 1024}, TRect{0, 0, 1280, 1000}, true},
                          {"DP-1", TRect{1280, 0, 3200, 1080}, TRect{1280, 0, 3200, 1040}, false}};
    // The desktop's change notice makes the manager rebuild the primary-monitor set: DP-2 is now
    // primary at 0..1280, so rule 0 takes its rectangle and x 2500 is clamped to 1279. The
    // rectangle-less pen rule stays as it was.
    desktop_.ChangeMonitors();
    EXPECT_EQ(manager_.LastSet()->MonitorId, "DP-2");
    EXPECT_EQ(manager_.LastSet()->Rules[0].Rect, (TRect{0, 0, 1280, 1024}));
    EXPECT_FALSE(manager_.LastSet()->Rules[1].HasRect());
    EXPECT_FALSE(desktop_.Send(Move, {2500, 300}));
    EXPECT_EQ(desktop_.Cursor, (TPoint{1279, 300}));

    manager_.RemoveFormConstraints(Session(), "4242");
    // With the form's set gone, "other" is last again and keeps its own 0..100 rectangle despite
    // the monitor change.
    EXPECT_EQ(manager_.LastSet()->Rules[0].Rect, (TRect{0, 0, 100, 100}));
    // Clears every remaining set.
    manager_.Remove("");
}

TEST_F(QOCursorManagerTest, NothingIsConfinedWithoutTheSettingOrASecondMonitorOrAPrimaryOne) {
    // With MouseControl "0", no set is added.
    Session().ParamsEx().SetValue("AdvancedSignature.MouseControl", "0");
    manager_.AddFormConstraints(Session(), "1");
    EXPECT_EQ(manager_.Count(), 0);

    Session().ParamsEx().SetValue("AdvancedSignature.MouseControl", "1");
    // Only DP-1 remains, and a single monitor gives no set even though it is primary, through both
    // AddFormConstraints and ConstrainToPrimaryMonitor without a session.
    monitors_.Monitors.erase(monitors_.Monitors.begin());
    manager_.AddFormConstraints(Session(), "1");
    manager_.ConstrainToPrimaryMonitor(nullptr, "2");
    EXPECT_EQ(manager_.Count(), 0);

    // Two monitors again, but neither is primary: still no set and no hook, and the reason is
    // logged.
    monitors_.Monitors.push_back({"DP-3", TRect{1920, 0, 3200, 1024}, TRect{1920, 0, 3200, 1024}, false});
    monitors_.Monitors.front().Primary = false;
    manager_.AddFormConstraints(Session(), "1");
    EXPECT_EQ(manager_.Count(), 0);
    EXPECT_FALSE(desktop_.Installed());
    EXPECT_THAT(environment_.ProgramLog(), HasSubstr("no primary monitor"));
}

TEST_F(QOCursorManagerTest, RestoreTakesTheCursorToThePrimaryMonitorsMiddle) {
    // The primary monitor spans x -1281..0 and y 0..1025; the expected middle is Left + Width / 2
    // = -1281 + 640 = -641 and Top + Height / 2 = 0 + 512 = 512 under integer division.
    monitors_.Monitors[1].MonitorRect = TRect{-1281, 0, 0, 1025};
    desktop_.Cursor = TPoint{3000, 10};
    // With a non-empty name the cursor stays where it was here, while the session call with an
    // empty name moves it.
    manager_.RestoreCursorPosition("named");
    EXPECT_EQ(desktop_.Cursor, (TPoint{3000, 10}));
    manager_.RestoreSessionCursorPosition(Session(), "");
    EXPECT_EQ(desktop_.Cursor, (TPoint{-641, 512}));
    EXPECT_THAT(environment_.ProgramLog(), HasSubstr("TCursorManager.RestoreCursorPosition()"));
    EXPECT_THAT(environment_.ProgramLog(), HasSubstr("RestoreCursorPosition x=-641 y=512"));

    // With no primary monitor, restoring leaves the cursor where it is.
    monitors_.Monitors[1].Primary = false;
    manager_.RestoreCursorPosition("");
    EXPECT_EQ(desktop_.Cursor, (TPoint{-641, 512}));
}

TEST_F(QOCursorManagerTest, TerminalServerModeConfinesTheClientAndRemembersItsContexts) {
    // In terminal server mode nothing is confined locally; every request goes to the bridge and
    // its context is remembered.
    EnterTerminalServerMode();
    manager_.AddFormConstraints(Session(), "7");
    manager_.ConstrainToPrimaryMonitor(&Session(), "8");
    // Constraining the same context twice asks the bridge twice but remembers it once, which gives
    // two contexts from three requests.
    manager_.ConstrainToPrimaryMonitor(&Session(), "8");
    EXPECT_EQ(manager_.Count(), 0);
    EXPECT_EQ(manager_.RemoteContexts().Count(), 2);
    ASSERT_NE(manager_.RemoteContexts().Find("7"), nullptr);
    EXPECT_EQ(manager_.RemoteContexts().Find("7")->Tag, "@PMC");

    manager_.RemoveFormConstraints(Session(), "9"); // never set on the client: nothing to ask
    // Removing a remembered context forwards the removal and forgets the context.
    manager_.RemoveFormConstraints(Session(), "7");
    EXPECT_EQ(manager_.RemoteContexts().Find("7"), nullptr);
    manager_.RestoreSessionCursorPosition(Session(), "");
    // An empty id asks the bridge once to remove everything and forgets every context; the second
    // call, with nothing left, adds no bridge call.
    manager_.RemoveConstraints(&Session(), "");
    EXPECT_EQ(manager_.RemoteContexts().Count(), 0);
    manager_.RemoveConstraints(&Session(), ""); // nothing left to remove

    EXPECT_THAT(bridgeCalls_,
                ElementsAre("constrain 7", "constrain 8", "constrain 8", "remove 7", "restore ", "remove "));
    EXPECT_THAT(environment_.ProgramLog(), HasSubstr("TQOCursorManager.RemoveConstraints - AContextId=7, TS=True"));
    EXPECT_THAT(environment_.ProgramLog(), HasSubstr("TQOTSServer(ASession.TerminalServer).RestoreCursorPosition()"));
    // The local desktop holds no hook at the end.
    EXPECT_FALSE(desktop_.Installed());
}

TEST_F(QOCursorManagerTest, ModuleStepRegistersTheProgramsManager) {
    // Before start-up, no manager is registered.
    EXPECT_EQ(GetCursorManager(), nullptr);
    CursorManagerStartUp();
    ICursorManager* registered = GetCursorManager();
    ASSERT_NE(dynamic_cast<TQOCursorManager*>(registered), nullptr);
    // Calls through the interface reach the registered TQOCursorManager, whose form constraint
    // installs the desktop hook with this fixture's two monitors.
    registered->AddFormConstraints(Session(), "5");
    EXPECT_TRUE(desktop_.Installed());
    // Shut-down unregisters the manager and removes its hook.
    CursorManagerShutDown();
    EXPECT_EQ(GetCursorManager(), nullptr);
    EXPECT_FALSE(desktop_.Installed());
}

} // namespace
} // namespace qo
