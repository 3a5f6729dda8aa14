#include "x11/cover_stacking.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qo {
namespace {

using TWindow = TStackingOrder::TWindow;

// Windows 1 to 4 bottom to top, 3 and 4 the covers; 1 and 2 mapped, 5 is another program's cover.
constexpr TWindow kBottom = 1;
constexpr TWindow kOther = 2;
constexpr TWindow kCover = 3;
constexpr TWindow kTopCover = 4;
constexpr TWindow kForeignCover = 5;

// The notices tell the order; each says whether the stacking may have changed, so that a plain move or resize, or a
// window created unmapped on top, costs no look.
TEST(StackingOrderTest, TheNoticesTellTheOrderAndWhetherItChanged) {
    struct Case {
        const char* Name;
        std::function<bool(TStackingOrder&)> Notice;
        bool Changed;
        std::vector<TWindow> Order;
    };
    const Case cases[] = {
        {"moved where it lies", [](TStackingOrder& o) { return o.Restacked(kCover, kOther); }, false, {1, 2, 3, 4}},
        {"the bottom one moved", [](TStackingOrder& o) { return o.Restacked(kBottom, 0); }, false, {1, 2, 3, 4}},
        {"raised", [](TStackingOrder& o) { return o.Restacked(kOther, kTopCover); }, true, {1, 3, 4, 2}},
        {"lowered", [](TStackingOrder& o) { return o.Restacked(kTopCover, 0); }, true, {4, 1, 2, 3}},
        {"put above a sibling", [](TStackingOrder& o) { return o.Restacked(kBottom, kCover); }, true, {2, 3, 1, 4}},
        {"circulated down", [](TStackingOrder& o) { return o.Circulated(kTopCover, false); }, true, {4, 1, 2, 3}},
        {"circulated up", [](TStackingOrder& o) { return o.Circulated(kBottom, true); }, true, {2, 3, 4, 1}},
        {"circulated where it lies",
         [](TStackingOrder& o) { return o.Circulated(kTopCover, true); },
         false,
         {1, 2, 3, 4}},
        {"created", [](TStackingOrder& o) { return o.Created(9); }, false, {1, 2, 3, 4, 9}},
        {"mapped", [](TStackingOrder& o) { return o.Mapped(kOther, true); }, true, {1, 2, 3, 4}},
        {"unmapped", [](TStackingOrder& o) { return o.Mapped(kOther, false); }, false, {1, 2, 3, 4}},
        {"destroyed", [](TStackingOrder& o) { return o.Destroyed(kOther); }, false, {1, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TStackingOrder order;
        order.Reset({kBottom, kOther, kCover, kTopCover});
        EXPECT_EQ(c.Notice(order), c.Changed);
        EXPECT_EQ(order.BottomToTop(), c.Order);
        EXPECT_FALSE(order.OutOfStep());
    }
}

// A notice of a window the order does not hold means the order went wrong; the owner lists the windows again.
TEST(StackingOrderTest, ANoticeOfAnUnknownWindowPutsTheOrderOutOfStep) {
    const std::function<void(TStackingOrder&)> notices[] = {
        [](TStackingOrder& o) { o.Restacked(9, 0); },     [](TStackingOrder& o) { o.Restacked(kOther, 9); },
        [](TStackingOrder& o) { o.Mapped(9, true); },     [](TStackingOrder& o) { o.Destroyed(9); },
        [](TStackingOrder& o) { o.Circulated(9, true); }, [](TStackingOrder& o) { o.Created(kOther); },
    };
    for (const auto& notice : notices) {
        TStackingOrder order;
        order.Reset({kBottom, kOther, kCover});
        notice(order);
        EXPECT_TRUE(order.OutOfStep());
        order.Reset({kBottom, kOther, kCover});
        EXPECT_FALSE(order.OutOfStep());
    }
}

// Only a shown window that is no cover, above the lowest cover, takes clicks from the covers. What the notices do
// not tell is asked once.
TEST(StackingOrderTest, TheFirstShownWindowAboveTheCoversIsFound) {
    std::map<TWindow, int> asked;
    const std::map<TWindow, bool> shown{{kBottom, true}, {kOther, true}, {kForeignCover, true}, {9, false}};
    const TStackingOrder::TWindowFacts facts{[&](TWindow w) {
                                                 ++asked[w];
                                                 return shown.at(w);
                                             },
                                             [&](TWindow w) {
                                                 ++asked[w];
                                                 return w == kForeignCover;
                                             }};
    const std::set<TWindow> covers{kCover, kTopCover};
    TStackingOrder order;
    order.Reset({kBottom, kCover, kForeignCover, kTopCover, 9});
    EXPECT_EQ(order.FirstShownAbove(covers, facts), std::nullopt);
    EXPECT_EQ(order.FirstShownAbove(covers, facts), std::nullopt);
    EXPECT_EQ(asked, (std::map<TWindow, int>{{kForeignCover, 2}, {9, 1}})) << "the mark and the map state kept";

    order.Created(kOther);
    EXPECT_EQ(order.FirstShownAbove(covers, facts), std::nullopt) << "created unmapped";
    order.Mapped(kOther, true);
    EXPECT_EQ(order.FirstShownAbove(covers, facts), kOther);
    order.Restacked(kOther, 0);
    EXPECT_EQ(order.FirstShownAbove(covers, facts), std::nullopt);
    order.Restacked(kCover, 0);
    EXPECT_EQ(order.FirstShownAbove(covers, facts), kOther) << "a cover lowered below it";
}

// A few raises a burst; one more within the burst holds the raises off for a while, after which they go on.
TEST(RaisePaceTest, RaisesAfterAFewInABurstHoldOffForAWhile) {
    using namespace std::chrono_literals;
    const TRaisePace::TClock::time_point start;
    struct Step {
        std::chrono::milliseconds At;
        TRaisePace::TDecision Decision;
    };
    using D = TRaisePace::TDecision;
    const Step steps[] = {
        {0ms, D::Raise},         {100ms, D::Raise},       {200ms, D::Raise},  {300ms, D::Raise},  {400ms, D::HoldOff},
        {1500ms, D::HoldingOff}, {5399ms, D::HoldingOff}, {5400ms, D::Raise}, {6000ms, D::Raise}, {6600ms, D::Raise},
        {7200ms, D::Raise},      {7800ms, D::Raise},      {8400ms, D::Raise}, // spread out, the raises go on
    };
    TRaisePace pace;
    for (const Step& step : steps) {
        EXPECT_EQ(pace.Ask(start + step.At), step.Decision) << step.At.count() << " ms";
    }
}

} // namespace
} // namespace qo
