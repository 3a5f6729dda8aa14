#include "ui/message_header.h"

#include "ui/message_icons.h"

namespace qo {

TMessageHeader::TMessageHeader(QWidget* parent) : QWidget(parent), image_(this), labelTitle_(this) {
    setObjectName(QStringLiteral("Panel1"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    setPalette(white);

    image_.setObjectName(QStringLiteral("Image"));
    image_.setGeometry(8, 8, 32, 32);
    labelTitle_.setObjectName(QStringLiteral("labelTitle"));
    labelTitle_.setTextFormat(Qt::PlainText);
    labelTitle_.setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TMessageHeader::SetIcon(int iconKind, bool withExtras) {
    image_.setPixmap(MessageIcon(iconKind, withExtras));
}

void TMessageHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The header line takes the band below its top; placing it needs no measure of its text.
    labelTitle_.setGeometry(46, 18, width() - 54, height() - 18);
}

} // namespace qo
