/*
 * Keeps the cursor images in one map, keyed by number and guarded by a single mutex.
 */
#include "common/screen_cursors.h"

#include <map>
#include <mutex>

namespace qo {

namespace {

std::mutex cursorsLock;
std::map<int, ScreenCursorImage> cursors;

} // namespace

void InstallScreenCursor(int number, std::span<const std::uint8_t> png, int hotSpotX, int hotSpotY) {
    const std::lock_guard lock(cursorsLock);
    // Copies the PNG bytes, so the caller's buffer need not outlive the call.
    cursors[number] = ScreenCursorImage{{png.begin(), png.end()}, hotSpotX, hotSpotY};
}

std::optional<ScreenCursorImage> FindScreenCursor(int number) {
    const std::lock_guard lock(cursorsLock);
    const auto found = cursors.find(number);
    if (found == cursors.end()) {
        return std::nullopt;
    }
    // Returns a copy, which stays valid after a later install.
    return found->second;
}

} // namespace qo
