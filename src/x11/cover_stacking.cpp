/*
 * Mirrors the stacking order of a set of X windows, bottom to top, and keeps it current from
 * create, destroy, map, restack and circulate notices. A lookup miss or a duplicate create sets
 * outOfStep_. FirstShownAbove asks about mapping and cover status lazily and caches the answers.
 * TRaisePace limits raises within a burst and then holds off.
 */
#include "x11/cover_stacking.h"

#include <algorithm>

namespace qo {

void TStackingOrder::Reset(const std::vector<TWindow>& children) {
    windows_.clear();
    for (const TWindow window : children) {
        // Entries from Reset have unknown mapped and cover state, so FirstShownAbove asks about
        // them; a window from Created starts as unmapped.
        windows_.push_back(Entry{window, std::nullopt, std::nullopt});
    }
    outOfStep_ = false;
}

void TStackingOrder::Clear() {
    windows_.clear();
    outOfStep_ = false;
}

std::vector<TStackingOrder::Entry>::iterator TStackingOrder::Find(TWindow window) {
    const auto at = std::find_if(windows_.begin(), windows_.end(), [window](const Entry& e) { return e.Id == window; });
    if (at == windows_.end()) {
        // Every lookup miss marks the mirror out of step, including misses from Destroyed, Mapped
        // and Restacked.
        outOfStep_ = true;
    }
    return at;
}

bool TStackingOrder::Created(TWindow window) {
    if (std::any_of(windows_.begin(), windows_.end(), [window](const Entry& e) { return e.Id == window; })) {
        outOfStep_ = true;
        return false;
    }
    // A new window goes on top, where X places a newly created child.
    windows_.push_back(Entry{window, false, std::nullopt});
    return false;
}

bool TStackingOrder::Destroyed(TWindow window) {
    if (const auto at = Find(window); at != windows_.end()) {
        windows_.erase(at);
    }
    return false;
}

bool TStackingOrder::Mapped(TWindow window, bool mapped) {
    const auto at = Find(window);
    if (at == windows_.end()) {
        return false;
    }
    at->Mapped = mapped;
    return mapped;
}

bool TStackingOrder::Restacked(TWindow window, TWindow sibling) {
    const auto at = Find(window);
    if (at == windows_.end()) {
        return false;
    }
    // Sibling 0 means the bottom; otherwise the window is already in place when the entry just
    // below it is the sibling. For example, with the order A, B, C, restacking C above B finds B
    // just below C, and nothing moves.
    const bool inPlace = sibling == 0 ? at == windows_.begin() : at != windows_.begin() && (at - 1)->Id == sibling;
    if (inPlace) {
        return false; // moved or resized where it lies
    }
    const Entry entry = *at;
    windows_.erase(at);
    if (sibling == 0) {
        windows_.insert(windows_.begin(), entry);
        return true;
    }
    const auto below = Find(sibling);
    // A sibling missing from the mirror sets outOfStep_, and the entry then goes on top.
    windows_.insert(below == windows_.end() ? below : below + 1, entry);
    return true;
}

bool TStackingOrder::Circulated(TWindow window, bool toTop) {
    const auto at = Find(window);
    if (at == windows_.end() || (toTop ? at + 1 == windows_.end() : at == windows_.begin())) {
        return false;
    }
    const Entry entry = *at;
    windows_.erase(at);
    windows_.insert(toTop ? windows_.end() : windows_.begin(), entry);
    return true;
}

std::optional<TStackingOrder::TWindow> TStackingOrder::FirstShownAbove(const std::set<TWindow>& covers,
                                                                       const TWindowFacts& ask) {
    const auto lowest =
        std::find_if(windows_.begin(), windows_.end(), [&covers](const Entry& e) { return covers.contains(e.Id); });
    if (lowest == windows_.end()) {
        return std::nullopt;
    }
    for (auto above = lowest + 1; above != windows_.end(); ++above) {
        if (covers.contains(above->Id)) {
            continue;
        }
        if (!above->Mapped) {
            // Each answer is asked for at most once per entry; a Mapped notice overwrites the
            // mapped state, and the cover state stays until Reset.
            above->Mapped = ask.IsMapped(above->Id);
        }
        if (!*above->Mapped) {
            continue;
        }
        if (!above->Cover) {
            above->Cover = ask.IsCover(above->Id);
        }
        if (!*above->Cover) {
            // Returns the first mapped window above the lowest cover that is not itself a cover,
            // even if a higher cover lies above it.
            return above->Id;
        }
    }
    return std::nullopt;
}

std::vector<TStackingOrder::TWindow> TStackingOrder::BottomToTop() const {
    std::vector<TWindow> order;
    for (const Entry& entry : windows_) {
        order.push_back(entry.Id);
    }
    return order;
}

TRaisePace::TDecision TRaisePace::Ask(TClock::time_point now) {
    if (holdOffEnds_) {
        if (now < *holdOffEnds_) {
            return TDecision::HoldingOff;
        }
        // Once the hold-off is over, counting starts afresh.
        holdOffEnds_.reset();
        raises_.clear();
    }
    // Raises older than kBurst are forgotten. Once kRaisesInABurst raises are recorded within
    // kBurst, the next ask starts a hold-off.
    std::erase_if(raises_, [now](TClock::time_point raise) { return raise <= now - kBurst; });
    if (static_cast<int>(raises_.size()) >= kRaisesInABurst) {
        holdOffEnds_ = now + kHoldOff;
        raises_.clear();
        return TDecision::HoldOff;
    }
    raises_.push_back(now);
    return TDecision::Raise;
}

} // namespace qo
