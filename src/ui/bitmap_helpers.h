#pragma once

#include <QImage>

namespace qo {

// True when the bitmap's width or height differs from the given ones.
bool BitmapSizeDiffers(const QImage& bitmap, int width, int height);

// A bitmap of the given size with the whole picture stretched into it (the aspect is not kept); a copy of the
// bitmap when it already has that size.
QImage ResizeBitmap(const QImage& bitmap, int width, int height);

} // namespace qo
