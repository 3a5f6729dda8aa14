/*
 * Caches the program-wide density once its source has been asked, and keeps the screen density
 * separately. Once filled, the cache is read atomically without the lock, and resetting it makes
 * the next GetPixelsPerInch ask the source again.
 */
#include "common/pixels_per_inch.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace qo {

namespace {

constexpr int kNotRead = -1;

std::atomic<int> cachedPixelsPerInch{kNotRead};
std::atomic<int> screenPixelsPerInch{kStandardPixelsPerInch};
// Guards the source and makes one caller read it while others wait.
std::mutex sourceLock;
PixelsPerInchSource pixelsPerInchSource;

} // namespace

void SetPixelsPerInchSource(PixelsPerInchSource source) {
    const std::lock_guard lock(sourceLock);
    pixelsPerInchSource = std::move(source);
}

int GetPixelsPerInch() {
    if (const int cached = cachedPixelsPerInch.load(); cached != kNotRead) {
        return cached;
    }
    const std::lock_guard lock(sourceLock);
    // The value is checked again under the lock, so a caller that waited here finds the value
    // another caller just read instead of asking the source twice.
    if (const int cached = cachedPixelsPerInch.load(); cached != kNotRead) {
        return cached;
    }
    const int read = pixelsPerInchSource ? pixelsPerInchSource() : kStandardPixelsPerInch;
    // A source giving 72, 0 or any negative value yields 96.
    const int density = std::max(read, kStandardPixelsPerInch);
    cachedPixelsPerInch.store(density);
    return density;
}

void ResetPixelsPerInchCache() {
    cachedPixelsPerInch.store(kNotRead);
}

void SetScreenPixelsPerInch(int density) {
    screenPixelsPerInch.store(density);
    ResetPixelsPerInchCache();
}

int ScreenPixelsPerInch() {
    return screenPixelsPerInch.load();
}

} // namespace qo
