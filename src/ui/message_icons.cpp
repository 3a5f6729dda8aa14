#include "ui/message_icons.h"

#include "core/messages/ui_port.h"

#include <QApplication>
#include <QPixmapCache>
#include <QStyle>

namespace qo {

namespace {

constexpr int kIconSize = 32;

struct IconRow {
    int Kind;
    QStyle::StandardPixmap Picture;
    bool Extra;
};

constexpr IconRow kIcons[] = {
    {kIconError, QStyle::SP_MessageBoxCritical, false},  {kIconQuestion, QStyle::SP_MessageBoxQuestion, false},
    {kIconWarning, QStyle::SP_MessageBoxWarning, false}, {kIconInformation, QStyle::SP_MessageBoxInformation, false},
    {kIconExtra1, QStyle::SP_DialogApplyButton, true},   {kIconExtra2, QStyle::SP_DialogHelpButton, true},
};

} // namespace

QPixmap MessageIcon(int iconKind, bool withExtras) {
    for (const IconRow& row : kIcons) {
        if (row.Kind == iconKind && (withExtras || !row.Extra)) {
            // Each picture is looked up once: the style asks the icon theme, which reads the theme's index and
            // tries its folders, and every page header and message shows the same few pictures.
            const QString key = QStringLiteral("qoca-message-icon-%1").arg(static_cast<int>(row.Picture));
            QPixmap picture;
            if (!QPixmapCache::find(key, &picture)) {
                picture = QApplication::style()->standardIcon(row.Picture).pixmap(kIconSize, kIconSize);
                QPixmapCache::insert(key, picture);
            }
            return picture;
        }
    }
    return {};
}

} // namespace qo
