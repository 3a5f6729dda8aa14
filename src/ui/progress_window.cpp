/*
 * Builds the small progress window: a semi-transparent, non-modal tool window that stays on top,
 * holding a white panel with a busy mark, a centred wrapping message and a progress bar that
 * starts hidden. SetMessage only changes the text, and ShowAndPaint puts it on screen. resizeEvent
 * places every child by hand, so the layout follows the window's size.
 */
#include "ui/progress_window.h"

namespace qo {

namespace {

constexpr int kClientWidth = 271;
constexpr int kClientHeight = 53;
// Qt takes opacity from 0.0 to 1.0, so 200 of 255 gives about 0.78.
constexpr double kOpacity = 200.0 / 255.0;

} // namespace

TformProgress::TformProgress(QWidget* owner, TQoMemorySession* session)
    : TformBase(owner, session), panel_(this), busy_(&panel_), labelMessage_(&panel_), progressBar_(&panel_) {
    setWindowTitle(QStringLiteral(" Quillora"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint);
    setWindowOpacity(kOpacity);
    setModal(false);
    SetPosition(TPosition::Designed);
    resize(kClientWidth, kClientHeight);

    panel_.setObjectName(QStringLiteral("Panel1"));
    panel_.setAutoFillBackground(true);
    QPalette white = panel_.palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    panel_.setPalette(white);

    labelMessage_.setObjectName(QStringLiteral("labelMessage"));
    // Plain text, so a message holding characters such as "<" shows them as typed and is never
    // read as markup.
    labelMessage_.setTextFormat(Qt::PlainText);
    labelMessage_.setAlignment(Qt::AlignCenter);
    labelMessage_.setWordWrap(true);
    progressBar_.setObjectName(QStringLiteral("progressBar"));
    progressBar_.hide();
}

void TformProgress::SetMessage(const std::string& text) {
    labelMessage_.setText(QString::fromStdString(text));
}

void TformProgress::ShowAndPaint() {
    if (!isVisible()) {
        show();
    }
    // repaint paints at once, whereas update would wait for an event loop that is not running
    // during the step.
    repaint();
}

void TformProgress::resizeEvent(QResizeEvent* event) {
    TformBase::resizeEvent(event);
    // The label stretches with the window's width beside the busy mark.
    panel_.setGeometry(rect());
    // Centres the mark vertically; a 16-pixel mark in the 53-pixel window lands at y = 18.
    busy_.move(8, (height() - busy_.height()) / 2);
    // At the designed 271 x 53 the label covers x 32 to 263 and y 4 to 49.
    labelMessage_.setGeometry(32, 4, width() - 40, height() - 8);
    progressBar_.setGeometry(32, height() - 12, width() - 40, 8);
}

} // namespace qo
