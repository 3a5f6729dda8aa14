#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The program's cursor list: images that windows choose by number. Start-up steps fill it before any windowing
// layer runs; the windowing layer makes its cursors from these images.
namespace qo {

struct ScreenCursorImage {
    std::vector<std::uint8_t> Png; // the image, a PNG file's bytes
    int HotSpotX = 0;              // the pixel that points, from the image's top left
    int HotSpotY = 0;
};

// Makes the image the cursor of that number, in place of any before. Thread-safe.
void InstallScreenCursor(int number, std::span<const std::uint8_t> png, int hotSpotX, int hotSpotY);

// The image of the cursor of that number; none when nothing was installed under it. Thread-safe.
std::optional<ScreenCursorImage> FindScreenCursor(int number);

} // namespace qo
