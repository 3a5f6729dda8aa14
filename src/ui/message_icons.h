#pragma once

#include <QPixmap>

namespace qo {

// The 32 x 32 picture of an icon kind of the message and list boxes (16 error, 32 question, 48 warning,
// 64 information, and with extras the kinds 1001 and 1002); an empty picture for any other kind.
QPixmap MessageIcon(int iconKind, bool withExtras);

} // namespace qo
