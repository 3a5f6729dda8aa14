#pragma once

// What keeps the enforcer's covers above every other window without a fight: the stacking order of the root
// window's children as the server's notices tell it, and the pace of the raises.

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace qo {

// The root window's children bottom to top, followed through the server's notices, so that whether a window lies
// above the covers is known without a round trip, and a notice that changes no stacking (a plain move or resize)
// costs nothing. Whether a window is mapped, and whether it is a cover (of this enforcer or of another program's),
// is learnt when first needed and kept. A notice that names a window the order does not hold means that the order
// went wrong: the owner lists the children again.
class TStackingOrder {
public:
    using TWindow = unsigned long;

    // Facts of a window that the notices do not tell, asked of the server when first needed.
    struct TWindowFacts {
        std::function<bool(TWindow)> IsMapped;
        std::function<bool(TWindow)> IsCover;
    };

    // The children as the server lists them, bottom to top.
    void Reset(const std::vector<TWindow>& children);
    void Clear();
    // Whether a notice named a window that the order does not hold.
    bool OutOfStep() const { return outOfStep_; }

    // The notices, as the server sends them for the root's children. Each answers whether a window may now lie
    // above another that it did not lie above before, or be shown there.
    bool Created(TWindow window);                    // on top, unmapped
    bool Destroyed(TWindow window);                  // also reparented away from the root
    bool Mapped(TWindow window, bool mapped);        // MapNotify, UnmapNotify
    bool Restacked(TWindow window, TWindow sibling); // ConfigureNotify: just above the sibling, 0 for the bottom
    bool Circulated(TWindow window, bool toTop);

    // The first window above the lowest of the given covers that is mapped and is no cover of anyone's; none when
    // the covers lie above every shown window.
    std::optional<TWindow> FirstShownAbove(const std::set<TWindow>& covers, const TWindowFacts& ask);

    std::vector<TWindow> BottomToTop() const;

private:
    struct Entry {
        TWindow Id = 0;
        std::optional<bool> Mapped;
        std::optional<bool> Cover;
    };
    std::vector<Entry>::iterator Find(TWindow window);

    std::vector<Entry> windows_;
    bool outOfStep_ = false;
};

// The pace of the covers' raises. Another client that raises its window whenever something is put above it
// (a second copy of the program, a window that insists on being on top) would answer each raise with its own for
// ever: after a few raises in a short while the enforcer holds off for a longer one, and the other window stays
// above the covers meanwhile.
class TRaisePace {
public:
    using TClock = std::chrono::steady_clock;
    static constexpr int kRaisesInABurst = 4;
    static constexpr std::chrono::milliseconds kBurst{1000};
    static constexpr std::chrono::milliseconds kHoldOff{5000};

    enum class TDecision {
        Raise,
        HoldOff,    // the raises hold off from now on
        HoldingOff, // they held off already
    };
    // Asked when the covers lie below another window; a raise answered is counted as made.
    TDecision Ask(TClock::time_point now);

private:
    std::vector<TClock::time_point> raises_; // those of the last burst
    std::optional<TClock::time_point> holdOffEnds_;
};

} // namespace qo
