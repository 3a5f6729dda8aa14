/*
 * Builds numbered cursors from their PNG images on first request and caches each one in a
 * function-local map.
 */
#include "ui/screen_cursors.h"

#include "common/screen_cursors.h"

#include <QPixmap>

#include <map>
#include <optional>

namespace qo {

QCursor ScreenCursor(int number) {
    static std::map<int, QCursor> made;
    if (const auto found = made.find(number); found != made.end()) {
        return found->second;
    }
    const std::optional<ScreenCursorImage> image = FindScreenCursor(number);
    QPixmap pixmap;
    // A failed lookup or load is not cached, so the next call for that number tries again.
    if (!image || !pixmap.loadFromData(image->Png.data(), static_cast<uint>(image->Png.size()), "PNG")) {
        return QCursor(Qt::ArrowCursor);
    }
    return made.emplace(number, QCursor(pixmap, image->HotSpotX, image->HotSpotY)).first->second;
}

} // namespace qo
