#pragma once

// The rules of the mouse confinement and the engine that applies them to one mouse event. The engine is a pure
// function: the cursor manager runs it on the events its hook reports, and the window system's enforcer turns a
// set of rules into what the window system can do itself.

#include "common/form_geometry.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace qo {

// Input kinds: 0 mouse, 1 pen or touch; kind 2 is never produced but may stand in masks.
inline constexpr int kInputMouse = 0;
inline constexpr int kInputPen = 1;
// Buttons: 1 left (down or up), 2 right (down or up), 0 any other event, such as a move.
inline constexpr int kButtonNone = 0;
inline constexpr int kButtonLeft = 1;
inline constexpr int kButtonRight = 2;

// A set of the members 0, 1 and 2 (input kinds or buttons). An empty mask means every member.
class TMemberMask {
public:
    constexpr TMemberMask() = default;
    constexpr TMemberMask(std::initializer_list<int> members) {
        for (const int member : members) {
            bits_ |= Bit(member);
        }
    }

    constexpr bool Empty() const { return bits_ == 0; }
    // Whether the member counts, an empty mask counting every member.
    constexpr bool Admits(int member) const { return Empty() || (bits_ & Bit(member)) != 0; }
    // Empty, or all three members.
    constexpr bool AdmitsEvery() const { return Empty() || bits_ == kAll; }

private:
    static constexpr std::uint8_t kAll = 0b111;
    static constexpr std::uint8_t Bit(int member) {
        return member >= 0 && member <= 2 ? static_cast<std::uint8_t>(1u << member) : 0;
    }
    std::uint8_t bits_ = 0;
};

struct TPoint {
    int X = 0;
    int Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

// One rule: the kinds and buttons it concerns and the rectangle the cursor must stay in (desktop coordinates,
// right and bottom exclusive). A rectangle whose four coordinates are 0 is empty: the rule swallows the event.
struct TCursorConstraint {
    TMemberMask KindMask;
    TMemberMask ButtonMask;
    TRect Rect;

    bool HasRect() const { return !(Rect == TRect{}); }
};

// A named set of rules (the name is the context id of a form), with a tag ("@PMC" for the primary-monitor
// confinement) and the id of the monitor it concerns.
struct TCursorConstraints {
    std::string Name;
    std::vector<TCursorConstraint> Rules;
    std::string Tag;
    std::string MonitorId;

    void AddRect(const TRect& rect, TMemberMask kinds, TMemberMask buttons) { Rules.push_back({kinds, buttons, rect}); }
    void AddMask(TMemberMask kinds, TMemberMask buttons) { Rules.push_back({kinds, buttons, TRect{}}); }
};

// The messages of a low-level mouse event.
enum class TMouseMessage { Move, LeftDown, LeftUp, RightDown, RightUp, MiddleDown, MiddleUp, Wheel };

// The low-level data of a mouse event: the cursor point, the wheel or extra-button data, the flags (not 0 for an
// injected event), the time and the extra information that the device driver attached.
struct TLowLevelMouseData {
    TPoint Point;
    std::uint32_t MouseData = 0;
    std::uint32_t Flags = 0;
    std::uint32_t Time = 0;
    std::uintptr_t ExtraInfo = 0;
};

int ButtonOf(TMouseMessage message);

// The input kind of an event. With pen detection on, an injected event is pen input, and so is a right-button
// event that follows pen input; with it off, an event that carries extra information is.
int ClassifyInputKind(const TLowLevelMouseData& data, TMouseMessage message, bool penDetection, int lastKind);

// What a rule does with an event: nothing, or swallow it, maybe after putting the cursor back inside.
struct TRuleVerdict {
    bool Swallow = false;
    std::optional<TPoint> MoveCursorTo;
};

// Whether the point lies inside the rectangle: left <= x < right and top <= y < bottom.
bool Contains(const TRect& rect, TPoint point);
// The point of the rectangle nearest to the point (right - 1 and bottom - 1 at most).
TPoint NearestPointInside(const TRect& rect, TPoint point);

// One rule applied to an event of a kind and button at a point. Inside the rectangle means
// left <= x < right and top <= y < bottom; a point outside is brought to the nearest point inside.
TRuleVerdict TestRule(const TCursorConstraint& rule, TPoint point, int kind, int button);

// What the engine decides for one event: its kind (the next event's last kind) and the verdict of the first
// rule of the set that swallows it.
struct TCursorDecision {
    int Kind = kInputMouse;
    TRuleVerdict Verdict;
};

TCursorDecision DecideMouseEvent(const TCursorConstraints& set, const TLowLevelMouseData& data, TMouseMessage message,
                                 bool penDetection, int lastKind);

// What a window system that confines the pointer itself makes of a set: the rectangle that the mouse stays in
// (the first mouse rule with a rectangle), and whether pen and touch devices are kept from driving the cursor
// (a pen rule without a rectangle). Rules it cannot carry out are counted: a button mask that is not every
// button, a pen rule with a rectangle, a mouse rule without one.
struct TCursorEnforcementPlan {
    std::optional<TRect> MouseRect;
    bool BlockPen = false;
    int UnsupportedRules = 0;
};

TCursorEnforcementPlan PlanCursorEnforcement(const TCursorConstraints& set);

} // namespace qo
