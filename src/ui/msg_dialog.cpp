#include "ui/msg_dialog.h"

#include "common/program_log.h"
#include "ui/slot_guard.h"
#include "ui/window_helpers.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace qo {

namespace {

constexpr int kClientWidth = 418;
constexpr int kClientHeight = 160;
constexpr int kMessageTop = 65;
constexpr int kMessageWidth = 402;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 6;
// Distances from the bottom edge, as designed: the button pages and the "Non mostrare più" box stay there.
constexpr int kNotebookFromBottom = kClientHeight - 92;
constexpr int kNotebookHeight = 44;
constexpr int kCheckboxFromBottom = kClientHeight - 141;
// Room kept beside a box as tall as the screen's work area for a window manager's frame.
constexpr int kFrameAllowance = 48;

// Message texts break lines with CR (and CR LF); the label breaks them with LF.
QString DisplayText(const std::string& text) {
    QString display = QString::fromStdString(text);
    display.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    display.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return display;
}

void InitButton(QPushButton& button, const char* name, const char* caption) {
    button.setObjectName(QString::fromLatin1(name));
    button.setText(QString::fromUtf8(caption));
    button.setAutoDefault(false);
}

// The buttons of a page side by side in its middle.
void PlaceButtons(QWidget& page, std::initializer_list<QPushButton*> buttons) {
    const int count = static_cast<int>(buttons.size());
    const int total = count * kButtonWidth + (count - 1) * kButtonGap;
    int left = (kMessageWidth - total) / 2;
    for (QPushButton* button : buttons) {
        button->setParent(&page);
        button->setGeometry(left, (kNotebookHeight - kButtonHeight) / 2, kButtonWidth, kButtonHeight);
        left += kButtonWidth + kButtonGap;
    }
}

// The text with its line breaks as a layout takes them, and a word wider than the line put on a line of its own
// with a zero-width break opportunity between its characters. Qt can break such a word itself, but it scans the
// rest of the word again for every line it fills, which takes seconds for an encoded value of 100 KB; so each
// line ends where it is full, in one pass.
QString BreakableText(const QString& text, const QFontMetricsF& metrics, qreal width) {
    QString result;
    result.reserve(text.size());
    QTextBoundaryFinder words(QTextBoundaryFinder::Line, text);
    qsizetype start = 0;
    for (qsizetype end = words.toNextBoundary(); end != -1; end = words.toNextBoundary()) {
        const QString word = text.mid(start, end - start);
        start = end;
        if (metrics.horizontalAdvance(word) <= width) {
            result += word;
            continue;
        }
        if (!result.isEmpty() && !result.endsWith(QLatin1Char('\n'))) {
            result += QLatin1Char('\n');
        }
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, word);
        qsizetype from = 0;
        for (qsizetype to = characters.toNextBoundary(); to != -1; to = characters.toNextBoundary()) {
            if (from > 0) {
                result += QChar(0x200B); // zero-width space
            }
            result += QStringView(word).mid(from, to - from);
            from = to;
        }
    }
    result.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return result;
}

// Lays the label's text out at the width as the box shows it: each line centred, broken at a word boundary and,
// only inside a word wider than the line, at any character (Qt's text flags offer word wrapping or wrapping
// anywhere, never the two together). Lines are spaced as Qt spaces wrapped text. The layout is made for the
// label's font and device. Answers the height.
qreal LayOutMessage(QTextLayout& layout, const QLabel& label, const QString& text, qreal width) {
    const QFontMetricsF metrics(label.font(), &label);
    layout.setText(BreakableText(text, metrics, width));
    layout.setCacheEnabled(true);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(label.layoutDirection());
    layout.setTextOption(option);
    const qreal leading = metrics.leading();
    qreal height = -leading;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        height = std::ceil(height + leading);
        line.setPosition(QPointF(0, height));
        height += line.ascent() + line.descent();
    }
    layout.endLayout();
    return std::max<qreal>(height, 0);
}

} // namespace

int TMessageLabel::TextHeight(const QString& text, int width) const {
    QTextLayout layout(QString(), font(), this);
    return static_cast<int>(std::ceil(LayOutMessage(layout, *this, text, width)));
}

void TMessageLabel::paintEvent(QPaintEvent* /*event*/) {
    // QLabel paints plain text with word wrapping only, and lets a longer word run out on both sides.
    const QRect area = contentsRect();
    QTextLayout layout(QString(), font(), this);
    LayOutMessage(layout, *this, text(), area.width());
    QPainter painter(this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    layout.draw(&painter, area.topLeft());
}

TformMsgDialog::TformMsgDialog(QWidget* owner, TQoMemorySession* session)
    : TformBase(owner, session), header_(this), scrollMessage_(this), notebook1_(this) {
    WriteLogLine("TformMsgDialog.Create(AOwner)");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    SetPosition(TPosition::OwnerFormCenter);
    setFixedWidth(kClientWidth);
    resize(kClientWidth, kClientHeight);

    labelMessage_.setObjectName(QStringLiteral("labelMessage"));
    labelMessage_.setTextFormat(Qt::PlainText);
    labelMessage_.setWordWrap(true);
    labelMessage_.setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    labelMessage_.setFixedWidth(kMessageWidth);
    scrollMessage_.setObjectName(QStringLiteral("scrollMessage"));
    scrollMessage_.setFrameShape(QFrame::NoFrame);
    scrollMessage_.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollMessage_.setWidget(&labelMessage_);
    scrollMessage_.viewport()->setAutoFillBackground(false);
    labelMessage_.setAutoFillBackground(false);

    notebook1_.setObjectName(QStringLiteral("Notebook1"));
    const std::pair<QWidget*, const char*> pages[] = {
        {&pageOkCancel_, "OK_CANCEL"}, {&pageOk_, "OK"}, {&pageYesNoCancel_, "YES_NO_CANCEL"}, {&pageYesNo_, "YES_NO"}};
    for (const auto& [page, name] : pages) {
        page->setObjectName(QString::fromLatin1(name));
        notebook1_.addWidget(page);
    }

    InitButton(buttonOk_, "buttonOk", "OK");
    InitButton(buttonCancel_, "buttonCancel", "Annulla");
    InitButton(buttonOk2_, "buttonOk2", "OK");
    InitButton(rzButton1_, "RzButton1", "Si");
    InitButton(rzButton2_, "RzButton2", "No");
    InitButton(rzButton3_, "RzButton3", "Annulla");
    InitButton(buttonYes_, "buttonYes", "Si");
    InitButton(buttonNo_, "buttonNo", "No");
    PlaceButtons(pageOkCancel_, {&buttonOk_, &buttonCancel_});
    PlaceButtons(pageOk_, {&buttonOk2_});
    PlaceButtons(pageYesNoCancel_, {&rzButton1_, &rzButton2_, &rzButton3_});
    PlaceButtons(pageYesNo_, {&buttonYes_, &buttonNo_});
    const std::pair<QPushButton*, int> results[] = {
        {&buttonOk_, mrOk},  {&buttonCancel_, mrCancel}, {&buttonOk2_, mrOk},  {&rzButton1_, mrYes},
        {&rzButton2_, mrNo}, {&rzButton3_, mrCancel},    {&buttonYes_, mrYes}, {&buttonNo_, mrNo}};
    for (const auto& [button, result] : results) {
        SetButtonModalResult(*button, result);
    }
    SelectPage(-1);

    checkboxNotDislpay_.setParent(this);
    checkboxNotDislpay_.setObjectName(QStringLiteral("checkboxNotDislpay"));
    checkboxNotDislpay_.setText(QStringLiteral("Non mostrare più"));

    timerAutoClose_.setInterval(kAutoCloseMs);
    timerAutoClose_.setTimerType(Qt::PreciseTimer);
    connect(&timerAutoClose_, &QTimer::timeout, this, GuardSlot([this] { timerAutoCloseTimer(); }));
}

void TformMsgDialog::Setup(const MsgDialogRequest& request) {
    autoClose_ = request.AutoClose;
    checkboxNotDislpay_.setVisible(request.NotShowAgain != NotShowAgainBox::Hidden);
    checkboxNotDislpay_.setEnabled(request.NotShowAgain == NotShowAgainBox::Enabled);
    setWindowTitle(QString::fromStdString(request.Caption));
    header_.SetTitle(QString::fromStdString(request.Title));
    labelMessage_.setText(DisplayText(request.Text));
    SelectPage(request.Buttons);
    header_.SetIcon(request.Icon, true);
    notebook1_.setVisible(!autoClose_);
    FitMessage();
}

void TformMsgDialog::SelectPage(int buttons) {
    struct PageChoice {
        int Buttons;
        QWidget* Page;
        QPushButton* Default;
        QPushButton* Cancel; // nullptr: Esc gives Cancel
    };
    const PageChoice choices[] = {
        {kButtonsOk, &pageOk_, &buttonOk2_, nullptr},
        {kButtonsOkCancel, &pageOkCancel_, &buttonOk_, &buttonCancel_},
        {kButtonsYesNoCancel, &pageYesNoCancel_, &rzButton1_, &rzButton3_},
        {kButtonsYesNo, &pageYesNo_, &buttonYes_, &buttonNo_},
    };
    // Any other value keeps the designed page, Yes and No.
    const PageChoice* chosen = &choices[3];
    for (const PageChoice& choice : choices) {
        if (choice.Buttons == buttons) {
            chosen = &choice;
        }
    }
    for (const PageChoice& choice : choices) {
        choice.Default->setDefault(&choice == chosen);
    }
    notebook1_.setCurrentWidget(chosen->Page);
    SetCancelButton(chosen->Cancel);
}

void TformMsgDialog::FitMessage() {
    // Measured as the label lays its text out; done before the window is placed, so it is centred at its size.
    const int lineHeight = labelMessage_.TextHeight(QStringLiteral("X"), kMessageWidth);
    int messageHeight = std::max(labelMessage_.TextHeight(labelMessage_.text(), kMessageWidth), lineHeight);
    int shownHeight = messageHeight;
    int labelWidth = kMessageWidth;
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        // What the work area leaves for the message beside the box's own parts and a window frame.
        const int room = screen->availableGeometry().height() - kFrameAllowance - (kClientHeight - lineHeight);
        if (messageHeight > room) {
            labelWidth = kMessageWidth - scrollMessage_.verticalScrollBar()->sizeHint().width();
            messageHeight = labelMessage_.TextHeight(labelMessage_.text(), labelWidth);
            shownHeight = std::max(room, lineHeight);
        }
    }
    labelMessage_.setFixedSize(labelWidth, messageHeight);
    scrollMessage_.setFixedSize(kMessageWidth, shownHeight);
    setFixedHeight(kClientHeight + std::max(0, shownHeight - lineHeight));
}

void TformMsgDialog::FormShow() {
    TformBase::FormShow();
    // Centred on a window near the screen's edge, a tall box would reach past it.
    KeepInsideWorkArea(*this);
    if (autoClose_) {
        timerAutoClose_.start();
    }
}

void TformMsgDialog::resizeEvent(QResizeEvent* event) {
    TformBase::resizeEvent(event);
    header_.setGeometry(0, 0, width(), TMessageHeader::kHeight);
    scrollMessage_.move(8, kMessageTop);
    notebook1_.setGeometry(8, height() - kNotebookFromBottom, width() - 16, kNotebookHeight);
    const int checkboxHeight = checkboxNotDislpay_.sizeHint().height();
    checkboxNotDislpay_.setGeometry(8, height() - std::max(kCheckboxFromBottom, checkboxHeight + 2), kMessageWidth,
                                    checkboxHeight);
}

void TformMsgDialog::timerAutoCloseTimer() {
    timerAutoClose_.stop();
    done(mrOk);
}

} // namespace qo
