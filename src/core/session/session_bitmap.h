#pragma once

#include <cstdint>
#include <vector>

namespace qo {

// A picture that the terminal-server client hands to the session: 32-bit pixels, row by row from the top.
struct TSessionBitmap {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint32_t> Pixels;

    // A copy scaled to the given size (nearest pixel); an empty picture for a size of 0 or less.
    TSessionBitmap Resized(int width, int height) const;
};

} // namespace qo
