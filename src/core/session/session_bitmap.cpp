/*
 * Builds a scaled copy of a session bitmap by nearest-pixel sampling and leaves the source picture
 * unchanged.
 */
#include "core/session/session_bitmap.h"

namespace qo {

TSessionBitmap TSessionBitmap::Resized(int width, int height) const {
    TSessionBitmap result;
    if (width <= 0 || height <= 0) {
        return result;
    }
    result.Width = width;
    result.Height = height;
    // The target starts with every pixel 0, so a source whose size or pixel count is unusable
    // still gives a picture of the requested size.
    result.Pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    if (Width <= 0 || Height <= 0 ||
        Pixels.size() < static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height)) {
        return result;
    }
    for (int y = 0; y < height; ++y) {
        // Maps each target row to a source row by integer division, widened to long long so
        // y*Height cannot overflow int; for example, scaling height 100 to 50 turns y=10 into
        // source row 10*100/50 = 20.
        const auto sourceY = static_cast<std::size_t>(static_cast<long long>(y) * Height / height);
        for (int x = 0; x < width; ++x) {
            const auto sourceX = static_cast<std::size_t>(static_cast<long long>(x) * Width / width);
            result.Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                Pixels[sourceY * static_cast<std::size_t>(Width) + sourceX];
        }
    }
    return result;
}

} // namespace qo
