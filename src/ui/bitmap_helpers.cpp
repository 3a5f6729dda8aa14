/*
 * Compares a bitmap's size with a target and stretches it smoothly to that size, ignoring the
 * aspect ratio.
 */
#include "ui/bitmap_helpers.h"

namespace qo {

bool BitmapSizeDiffers(const QImage& bitmap, int width, int height) {
    return bitmap.width() != width || bitmap.height() != height;
}

QImage ResizeBitmap(const QImage& bitmap, int width, int height) {
    if (!BitmapSizeDiffers(bitmap, width, height)) {
        // Returns a copy even when no scaling is needed.
        return bitmap.copy();
    }
    return bitmap.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace qo
