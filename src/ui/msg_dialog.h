#pragma once

#include "core/messages/ui_port.h"
#include "ui/form_base.h"
#include "ui/message_header.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>

namespace qo {

// The label of a message: its plain text wraps at word boundaries and, inside a word wider than the label, at
// any character, so a long unbroken text (an address, an encoded value) stays within the box.
class TMessageLabel : public QLabel {
public:
    using QLabel::QLabel;

    // The height of a text laid out at the width, as the label paints its own.
    int TextHeight(const QString& text, int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The one message box of the program: a header, an icon, the message, one of four button pages, an optional
// "Non mostrare più" box, and an optional closing by itself after 2 s without buttons. Every outside text is
// shown as plain text. The message layer decides what it shows; see ShowMsgDialog.
class TformMsgDialog : public TformBase {
    Q_OBJECT

public:
    static constexpr int kAutoCloseMs = 2000;

    explicit TformMsgDialog(QWidget* owner = nullptr, TQoMemorySession* session = nullptr);

    // Caption, header, text, button page, icon, the "Non mostrare più" box and the closing by itself.
    void Setup(const MsgDialogRequest& request);
    bool NotShowAgainTicked() const { return checkboxNotDislpay_.isVisibleTo(this) && checkboxNotDislpay_.isChecked(); }

protected:
    void FormShow() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void SelectPage(int buttons);
    // The window grows by the lines of the message beyond the first, as far as its screen's work area allows;
    // a longer message scrolls.
    void FitMessage();
    void timerAutoCloseTimer();

    TMessageHeader header_;
    QScrollArea scrollMessage_;
    // The scroll area's widget: declared after it, so it is destroyed first and leaves the area, which would
    // otherwise delete it as its child.
    TMessageLabel labelMessage_;
    QStackedWidget notebook1_;
    QWidget pageOkCancel_;
    QWidget pageOk_;
    QWidget pageYesNoCancel_;
    QWidget pageYesNo_;
    QPushButton buttonOk_;
    QPushButton buttonCancel_;
    QPushButton buttonOk2_;
    QPushButton rzButton1_;
    QPushButton rzButton2_;
    QPushButton rzButton3_;
    QPushButton buttonYes_;
    QPushButton buttonNo_;
    QCheckBox checkboxNotDislpay_;
    QTimer timerAutoClose_;
    bool autoClose_ = false;
};

} // namespace qo
