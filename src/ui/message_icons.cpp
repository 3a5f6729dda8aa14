#include "ui/message_icons.h"

#include "core/messages/ui_port.h"

#include <QApplication>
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
            return QApplication::style()->standardIcon(row.Picture).pixmap(kIconSize, kIconSize);
        }
    }
    return {};
}

} // namespace qo
