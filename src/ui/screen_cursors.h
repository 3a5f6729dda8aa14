#pragma once

#include <QCursor>

namespace qo {

// The cursor of that number of the program's cursor list (common/screen_cursors.h), made on first use; the arrow
// for a number that has no image, or whose image cannot be read. GUI thread only.
QCursor ScreenCursor(int number);

} // namespace qo
