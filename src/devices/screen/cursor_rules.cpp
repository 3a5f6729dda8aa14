/*
 * Decides, for one low-level mouse event, whether a set of confinement rules swallows it and where
 * the cursor goes, and turns a rule set into a plan for a window system that confines the pointer
 * itself. DecideMouseEvent classifies the event's kind and button and tries the rules in order
 * through TestRule until one swallows; PlanCursorEnforcement walks the same rules and counts those
 * the plan cannot carry. Nothing keeps state: the caller passes back the returned kind as the next
 * event's lastKind.
 */
#include "devices/screen/cursor_rules.h"

#include <algorithm>

namespace qo {

namespace {

// A rule with both masks empty and no rectangle is no rule at all.
bool IsBlank(const TCursorConstraint& rule) {
    return rule.KindMask.Empty() && rule.ButtonMask.Empty() && !rule.HasRect();
}

// The nearest value of [low, high); a range without values gives low.
int ClampToRange(int value, int low, int high) {
    // Example: 150 in [0, 100) gives max(0, min(150, 99)) = 99, and -5 gives max(0, -5) = 0; with
    // high <= low, high - 1 falls below low and max returns low.
    return std::max(low, std::min(value, high - 1));
}

} // namespace

bool Contains(const TRect& rect, TPoint point) {
    return point.X >= rect.Left && point.X < rect.Right && point.Y >= rect.Top && point.Y < rect.Bottom;
}

TPoint NearestPointInside(const TRect& rect, TPoint point) {
    return TPoint{ClampToRange(point.X, rect.Left, rect.Right), ClampToRange(point.Y, rect.Top, rect.Bottom)};
}

int ButtonOf(TMouseMessage message) {
    switch (message) {
    case TMouseMessage::LeftDown:
    case TMouseMessage::LeftUp:
        return kButtonLeft;
    case TMouseMessage::RightDown:
    case TMouseMessage::RightUp:
        return kButtonRight;
    default:
        return kButtonNone;
    }
}

int ClassifyInputKind(const TLowLevelMouseData& data, TMouseMessage message, bool penDetection, int lastKind) {
    if (penDetection) {
        // A right-button event is counted as pen only when the event before it was pen, whatever
        // its flags.
        const bool penInput = data.Flags != 0 || (lastKind == kInputPen && ButtonOf(message) == kButtonRight);
        return penInput ? kInputPen : kInputMouse;
    }
    return data.ExtraInfo != 0 ? kInputPen : kInputMouse;
}

TRuleVerdict TestRule(const TCursorConstraint& rule, TPoint point, int kind, int button) {
    // Empty masks admit every kind and button, so only a mask that names members can make a rule
    // skip an event.
    if (IsBlank(rule) || !rule.KindMask.Admits(kind) || !rule.ButtonMask.Admits(button)) {
        return {};
    }
    if (!rule.HasRect()) {
        // Without a rectangle every matching event is swallowed and the cursor stays where it is.
        return {true, std::nullopt};
    }
    if (Contains(rule.Rect, point)) {
        return {};
    }
    // Example: a rectangle with left 0, top 0, right 100 and bottom 100 and the point (120, -5)
    // give a swallow that moves the cursor to (99, 0).
    return {true, NearestPointInside(rule.Rect, point)};
}

TCursorDecision DecideMouseEvent(const TCursorConstraints& set, const TLowLevelMouseData& data, TMouseMessage message,
                                 bool penDetection, int lastKind) {
    TCursorDecision decision;
    decision.Kind = ClassifyInputKind(data, message, penDetection, lastKind);
    const int button = ButtonOf(message);
    // Every non-swallowing verdict is empty, so when no rule swallows, the decision's verdict
    // passes the event untouched.
    for (const TCursorConstraint& rule : set.Rules) {
        decision.Verdict = TestRule(rule, data.Point, decision.Kind, button);
        if (decision.Verdict.Swallow) {
            break;
        }
    }
    return decision;
}

TCursorEnforcementPlan PlanCursorEnforcement(const TCursorConstraints& set) {
    TCursorEnforcementPlan plan;
    for (const TCursorConstraint& rule : set.Rules) {
        if (IsBlank(rule)) {
            continue;
        }
        // A rule limited to some buttons gets no place in the plan and is only counted.
        if (!rule.ButtonMask.AdmitsEvery()) {
            ++plan.UnsupportedRules;
            continue;
        }
        const bool mouse = rule.KindMask.Admits(kInputMouse);
        const bool pen = rule.KindMask.Admits(kInputPen);
        bool carried = true;
        if (rule.HasRect()) {
            // Only the first rectangle can hold the mouse; a pen cannot be held in one, only kept off the cursor.
            if (mouse && !plan.MouseRect) {
                plan.MouseRect = rule.Rect;
            } else if (mouse) {
                carried = false;
            }
            carried = carried && !pen;
        } else {
            // A pen rule without a rectangle is carried by keeping all pen input off the cursor.
            plan.BlockPen = plan.BlockPen || pen;
            carried = !mouse; // swallowing every mouse event would freeze the desktop's pointer
        }
        if (!carried) {
            ++plan.UnsupportedRules;
        }
    }
    return plan;
}

} // namespace qo
