/*
 * Checks the pure decision functions behind cursor confinement. DecideMouseEvent classifies each
 * low-level mouse event as mouse or pen input and asks the set's rules in order. TestRule matches
 * one rule against an event's kind and button. PlanCursorEnforcement turns a set into what the
 * window system can apply directly, a mouse clip rectangle and a pen block, and counts the rules
 * it cannot express. Rectangles exclude their Right and Bottom edges, and a swallowed event
 * outside a rule's rectangle gets a cursor position clamped into it.
 */
#include "devices/screen/cursor_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace qo {
namespace {

using enum TMouseMessage;

// The primary-monitor confinement of a 1920 x 1080 monitor at the origin.
TCursorConstraints PrimaryMonitorSet() {
    TCursorConstraints set;
    set.Name = "1";
    set.AddRect(TRect{0, 0, 1920, 1080}, {kInputMouse}, {});
    // This rule has no rectangle, so the pen and kind 2 events it admits are swallowed anywhere.
    set.AddMask({kInputPen, 2}, {});
    return set;
}

TEST(CursorRulesTest, PrimaryMonitorSetDecidesEachEvent) {
    // A flag bit and an extra-information value that the classifier reads as pen markers, each
    // only in one setting of pen detection.
    constexpr std::uint32_t kInjected = 1;
    constexpr std::uintptr_t kPenSignature = 0xFF515700;
    struct Case {
        const char* Name;
        TMouseMessage Message;
        TPoint Point;
        std::uint32_t Flags;
        std::uintptr_t ExtraInfo;
        // LastKind is the previous event's kind, which a right-button event inherits only when pen
        // detection is on.
        bool PenDetection;
        int LastKind;
        int Kind;
        bool Swallow;
        std::optional<TPoint> MoveTo;
    };
    // Worked numbers for 0..1920 by 0..1080: x 1920 is outside and clamps to 1919, and x -1 clamps
    // to 0. Each axis is clamped separately, so (2500, 1500) goes to (1919, 1079).
    const std::vector<Case> cases = {
        {"inside", Move, {100, 100}, 0, 0, false, 0, kInputMouse, false, std::nullopt},
        {"left edge is inside", Move, {0, 500}, 0, 0, false, 0, kInputMouse, false, std::nullopt},
        {"top edge is inside", Move, {500, 0}, 0, 0, false, 0, kInputMouse, false, std::nullopt},
        {"last column and row are inside", Move, {1919, 1079}, 0, 0, false, 0, kInputMouse, false, std::nullopt},
        {"left of the monitor", Move, {-1, 500}, 0, 0, false, 0, kInputMouse, true, TPoint{0, 500}},
        {"first column of the next monitor", Move, {1920, 300}, 0, 0, false, 0, kInputMouse, true, TPoint{1919, 300}},
        {"far right", Move, {2500, 300}, 0, 0, false, 0, kInputMouse, true, TPoint{1919, 300}},
        {"above", Move, {500, -5}, 0, 0, false, 0, kInputMouse, true, TPoint{500, 0}},
        {"below", Move, {500, 1080}, 0, 0, false, 0, kInputMouse, true, TPoint{500, 1079}},
        {"beyond a corner", LeftDown, {2500, 1500}, 0, 0, false, 0, kInputMouse, true, TPoint{1919, 1079}},
        // Pen input is swallowed wherever it is, without moving the cursor.
        {"pen by extra information", Move, {100, 100}, 0, kPenSignature, false, 0, kInputPen, true, std::nullopt},
        {"injected counts only with pen detection",
         Move,
         {100, 100},
         kInjected,
         0,
         false,
         0,
         kInputMouse,
         false,
         std::nullopt},
        {"pen detection: injected", Move, {2500, 300}, kInjected, 0, true, 0, kInputPen, true, std::nullopt},
        {"pen detection: extra information is mouse",
         Move,
         {100, 100},
         0,
         kPenSignature,
         true,
         0,
         kInputMouse,
         false,
         std::nullopt},
        {"pen detection: right button after pen",
         RightDown,
         {100, 100},
         0,
         0,
         true,
         kInputPen,
         kInputPen,
         true,
         std::nullopt},
        {"pen detection: right button after mouse",
         RightUp,
         {100, 100},
         0,
         0,
         true,
         kInputMouse,
         kInputMouse,
         false,
         std::nullopt},
        {"pen detection: left button after pen",
         LeftDown,
         {100, 100},
         0,
         0,
         true,
         kInputPen,
         kInputMouse,
         false,
         std::nullopt},
        {"right button after pen without pen detection",
         RightDown,
         {100, 100},
         0,
         0,
         false,
         kInputPen,
         kInputMouse,
         false,
         std::nullopt},
    };
    // One set serves every case; the previous event's kind comes from each case's LastKind.
    const TCursorConstraints set = PrimaryMonitorSet();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Only point, flags and extra information vary; the second and fourth fields stay 0.
        const TLowLevelMouseData data{c.Point, 0, c.Flags, 0, c.ExtraInfo};
        const TCursorDecision decision = DecideMouseEvent(set, data, c.Message, c.PenDetection, c.LastKind);
        EXPECT_EQ(decision.Kind, c.Kind);
        EXPECT_EQ(decision.Verdict.Swallow, c.Swallow);
        EXPECT_EQ(decision.Verdict.MoveCursorTo, c.MoveTo);
    }
}

TEST(CursorRulesTest, MasksChooseTheEventsARuleConcerns) {
    const TRect rect{0, 0, 100, 100};
    const TPoint outside{150, 50};
    struct Case {
        const char* Name;
        // A rule is a kind mask, a button mask and a rectangle, in that order.
        TCursorConstraint Rule;
        int Kind;
        int Button;
        bool Swallow;
    };
    // Every event is tested at (150, 50), outside the 100 by 100 rectangle. A blank rule (empty
    // masks, empty rectangle) swallows nothing, while a non-empty kind mask without a rectangle
    // swallows.
    const std::vector<Case> cases = {
        {"blank rule", {{}, {}, TRect{}}, kInputMouse, kButtonNone, false},
        {"empty masks admit every kind", {{}, {}, rect}, kInputPen, kButtonNone, true},
        {"empty masks admit every button", {{}, {}, rect}, kInputMouse, kButtonRight, true},
        {"a kind outside the mask", {{kInputPen}, {}, rect}, kInputMouse, kButtonNone, false},
        {"a button outside the mask", {{}, {kButtonLeft}, rect}, kInputMouse, kButtonNone, false},
        {"a button in the mask", {{}, {kButtonLeft}, rect}, kInputMouse, kButtonLeft, true},
        {"kind 2 alone admits no event", {{2}, {}, rect}, kInputMouse, kButtonNone, false},
        {"mask without rectangle swallows", {{kInputMouse}, {}, TRect{}}, kInputMouse, kButtonNone, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRuleVerdict verdict = TestRule(c.Rule, outside, c.Kind, c.Button);
        EXPECT_EQ(verdict.Swallow, c.Swallow);
        // A clamped position comes only with a swallowing rule that has a rectangle.
        EXPECT_EQ(verdict.MoveCursorTo.has_value(), c.Swallow && c.Rule.HasRect());
    }
    // Middle-button and wheel messages report no button.
    EXPECT_EQ(ButtonOf(MiddleDown), kButtonNone);
    EXPECT_EQ(ButtonOf(Wheel), kButtonNone);
}

TEST(CursorRulesTest, FirstSwallowingRuleDecides) {
    TCursorConstraints set;
    // The first rule concerns only left-button events; the second has empty masks and so concerns
    // every event.
    set.AddRect(TRect{0, 0, 100, 100}, {}, {kButtonLeft});
    set.AddRect(TRect{0, 0, 50, 50}, {}, {});
    const TLowLevelMouseData data{{80, 80}, 0, 0, 0, 0};
    // A move is no left-button event: the second rule takes it back into its smaller rectangle.
    EXPECT_EQ(DecideMouseEvent(set, data, Move, false, 0).Verdict.MoveCursorTo, (TPoint{49, 49}));
    // A click outside both: the first rule swallows it, and the second is not asked.
    const TLowLevelMouseData far{{150, 150}, 0, 0, 0, 0};
    EXPECT_EQ(DecideMouseEvent(set, far, LeftDown, false, 0).Verdict.MoveCursorTo, (TPoint{99, 99}));
    // An empty set swallows nothing.
    EXPECT_FALSE(DecideMouseEvent(TCursorConstraints{}, data, Move, false, 0).Verdict.Swallow);
}

TEST(CursorRulesTest, WindowSystemPlanCarriesWhatItCan) {
    const TRect first{0, 0, 1920, 1080};
    const TRect second{1920, 0, 3200, 1024};
    struct Case {
        const char* Name;
        std::vector<TCursorConstraint> Rules;
        std::optional<TRect> MouseRect;
        bool BlockPen;
        int Unsupported;
    };
    // The primary-monitor set maps fully: its mouse rectangle becomes the clip and its
    // rectangle-less pen rule becomes the pen block. A partial button mask, a rectangle for every
    // kind, a mouse rule without a rectangle and a second mouse rectangle each count as
    // unsupported; only in that last case is the first rectangle still used as the clip. Buttons
    // 0, 1 and 2 together count as every button. Blank rules are ignored without being counted.
    const std::vector<Case> cases = {
        {"primary monitor", PrimaryMonitorSet().Rules, first, true, 0},
        {"no rules", {}, std::nullopt, false, 0},
        {"blank rule", {{{}, {}, TRect{}}}, std::nullopt, false, 0},
        {"some buttons only", {{{kInputMouse}, {kButtonLeft, kButtonRight}, first}}, std::nullopt, false, 1},
        {"all three buttons count as every button", {{{kInputMouse}, {0, 1, 2}, first}}, first, false, 0},
        {"every kind in a rectangle", {{{}, {}, first}}, first, false, 1},
        {"mouse swallowed everywhere", {{{kInputMouse}, {}, TRect{}}}, std::nullopt, false, 1},
        {"a second mouse rectangle", {{{kInputMouse}, {}, first}, {{kInputMouse}, {}, second}}, first, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Only Rules is set; the name stays empty.
        TCursorConstraints set;
        set.Rules = c.Rules;
        const TCursorEnforcementPlan plan = PlanCursorEnforcement(set);
        EXPECT_EQ(plan.MouseRect, c.MouseRect);
        EXPECT_EQ(plan.BlockPen, c.BlockPen);
        EXPECT_EQ(plan.UnsupportedRules, c.Unsupported);
    }
}

} // namespace
} // namespace qo
