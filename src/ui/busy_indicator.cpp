/*
 * Draws a 16×16 spinner of eight dots. The widget's own timer advances it one step every 100 ms
 * and repaints it.
 */
#include "ui/busy_indicator.h"

#include <QPainter>

namespace qo {

namespace {

constexpr int kSteps = 8;
constexpr int kStepMs = 100;

} // namespace

TBusyIndicator::TBusyIndicator(QWidget* parent) : QWidget(parent) {
    setFixedSize(16, 16);
    connect(&timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % kSteps;
        update();
    });
    timer_.start(kStepMs);
}

void TBusyIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < kSteps; ++i) {
        // The leading dot is the darkest; the ones behind it fade.
        const int age = (step_ - i + kSteps) % kSteps;
        QColor colour(Qt::darkGray);
        // The alpha falls by 28 for each step of age: the leading dot (age 0) is 255, and the
        // farthest behind (age 7) is 255 - 196 = 59.
        colour.setAlpha(255 - age * 28);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.save();
        painter.rotate(360.0 * i / kSteps);
        // Each dot is a 3-unit circle centred 5.5 units above the middle, rotated by i × 45° about
        // it.
        painter.drawEllipse(QRectF(-1.5, -7.0, 3.0, 3.0));
        painter.restore();
    }
}

} // namespace qo
