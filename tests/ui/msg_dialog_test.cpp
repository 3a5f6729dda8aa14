/*
 * Tests the message box shown by ShowMsgDialog. Each test registers a callback with
 * ModalDialogDriver::OnNextModal, and Show opens the box. The callback runs inside the box's modal
 * loop: it reads controls, sizes or pixels into locals and usually clicks a button to close the
 * box. The checks run after Show returns its modal result. The button set picks a page of a
 * stacked widget, an icon value picks the picture, and optional flags add a "do not show again"
 * box or make the box close by itself.
 */
#include "ui/msg_dialog.h"

#include "core/messages/message_dialogs.h"
#include "core/session/lang_manager.h"
#include "core/settings/setting_options.h"
#include "support/ui/modal_dialog_driver.h"
#include "support/ui/ui_environment.h"
#include "ui/message_icons.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace qo {
namespace {

using test::ModalDialogDriver;

class MsgDialogTest : public testing::Test {
protected:
    // offer shows the "do not show again" check box, and autoClose makes the box close without any
    // click. The return value is the modal result.
    int Show(const std::string& text, int buttons, bool offer = false, bool autoClose = false,
             int icon = kIconWarning) {
        return ShowMsgDialog(&environment_.Session(), "Quillora", "Attenzione", text, buttons, icon, nullptr, offer, -1,
                             autoClose);
    }

    test::UiEnvironment environment_;
};

TEST_F(MsgDialogTest, EachButtonPageGivesItsResults) {
    struct Case {
        int Buttons;
        const char* Page;
        const char* Button;
        int Result;
    };
    // Each row pairs a button set with the page it shows, one of that page's buttons and the
    // result that button gives.
    const Case cases[] = {
        {kButtonsOk, "OK", "buttonOk2", mrOk},
        {kButtonsOkCancel, "OK_CANCEL", "buttonOk", mrOk},
        {kButtonsOkCancel, "OK_CANCEL", "buttonCancel", mrCancel},
        {kButtonsYesNoCancel, "YES_NO_CANCEL", "RzButton1", mrYes},
        {kButtonsYesNoCancel, "YES_NO_CANCEL", "RzButton2", mrNo},
        {kButtonsYesNoCancel, "YES_NO_CANCEL", "RzButton3", mrCancel},
        {kButtonsYesNo, "YES_NO", "buttonYes", mrYes},
        {kButtonsYesNo, "YES_NO", "buttonNo", mrNo},
        {2, "YES_NO", "buttonYes", mrYes}, // an unknown set keeps the designed page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Button);
        QString page;
        bool isDefault = false;
        // The callback captures by reference. It runs during Show, so the captured locals are
        // still alive.
        ModalDialogDriver::OnNextModal([&](QWidget& dialog) {
            page = ModalDialogDriver::Find<QStackedWidget>(dialog, "Notebook1")->currentWidget()->objectName();
            isDefault = ModalDialogDriver::Find<QPushButton>(dialog, c.Button)->isDefault();
            ModalDialogDriver::Click(dialog, c.Button);
        });
        EXPECT_EQ(Show("Messaggio", c.Buttons), c.Result);
        EXPECT_EQ(page.toStdString(), c.Page);
        // The default button is the first, affirmative button of each page, so Cancel and No are
        // never the default.
        EXPECT_EQ(isDefault, c.Button == std::string("buttonOk2") || c.Button == std::string("buttonOk") ||
                                 c.Button == std::string("RzButton1") || c.Button == std::string("buttonYes"));
    }
}

TEST_F(MsgDialogTest, EscClicksThePageCancelButtonOrGivesCancel) {
    // The Yes/No page has No as its cancel button; the OK page has none.
    const std::pair<int, int> cases[] = {
        {kButtonsOk, mrCancel}, {kButtonsOkCancel, mrCancel}, {kButtonsYesNoCancel, mrCancel}, {kButtonsYesNo, mrNo}};
    for (const auto& [buttons, expected] : cases) {
        ModalDialogDriver::OnNextModal(
            [](QWidget& dialog) { ModalDialogDriver::PressKey(dialog, QString(), Qt::Key_Escape); });
        EXPECT_EQ(Show("Esc", buttons), expected) << buttons;
    }
}

TEST_F(MsgDialogTest, ABoxThatClosesByItselfHasNoButtonsAndAnswersOk) {
    bool buttonsShown = true;
    bool checkboxShown = true;
    // The callback only reads and never clicks, so the box has to close on its own.
    ModalDialogDriver::OnNextModal([&](QWidget& dialog) {
        buttonsShown = ModalDialogDriver::FindControl(dialog, "Notebook1")->isVisible();
        checkboxShown = ModalDialogDriver::FindControl(dialog, "checkboxNotDislpay")->isVisible();
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(Show("Operazione completata", kButtonsOkCancel, true, true, kIconInformation), mrOk);
    // The result arrives no earlier than the auto-close delay, with 50 ms of slack for timer
    // rounding. The upper bound leaves room for a slow event loop.
    EXPECT_GE(clock.elapsed(), TformMsgDialog::kAutoCloseMs - 50);
    EXPECT_LT(clock.elapsed(), TformMsgDialog::kAutoCloseMs + 1500);
    // Even with two buttons and the offer flag set, a box that closes by itself hides both the
    // buttons and the check box.
    EXPECT_FALSE(buttonsShown);
    EXPECT_FALSE(checkboxShown);
}

TEST_F(MsgDialogTest, TheWindowGrowsByTheLinesBeyondTheFirst) {
    int oneLine = 0;
    int threeLines = 0;
    int lineHeight = 0;
    // Registers a callback that stores the dialog height. It also takes one line's height as the
    // difference between the wrapped heights of two lines and of one line in the message font.
    const auto measure = [&](int& height) {
        ModalDialogDriver::OnNextModal([&](QWidget& dialog) {
            height = dialog.height();
            const QFontMetrics metrics(ModalDialogDriver::FindControl(dialog, "labelMessage")->font());
            lineHeight =
                metrics.boundingRect(QRect(0, 0, 402, 1000), Qt::AlignHCenter | Qt::TextWordWrap, "X\nX").height() -
                metrics.boundingRect(QRect(0, 0, 402, 1000), Qt::AlignHCenter | Qt::TextWordWrap, "X").height();
            ModalDialogDriver::Click(dialog, "buttonOk2");
        });
    };
    measure(oneLine);
    Show("Una riga", kButtonsOk);
    measure(threeLines);
    // A lone \r and \r\n both break a line, so this text has three lines and the box is two line
    // heights taller than for one line.
    Show("Prima riga\rSeconda riga\r\nTerza riga", kButtonsOk);
    EXPECT_EQ(oneLine, 160);
    EXPECT_EQ(threeLines - oneLine, 2 * lineHeight);
    EXPECT_GT(lineHeight, 0);
}

TEST_F(MsgDialogTest, ALongUnbrokenTextWrapsInsideTheBox) {
    // A fault text as a service may send it: an address and an encoded value without a blank.
    const std::string word = "https://servizio.example/firma?token=" + std::string(500, 'A');
    int height = 0;
    int lines = 0;
    QRect area;
    QRect frame;
    QImage painted;
    ModalDialogDriver::OnNextModal([&](QWidget& dialog) {
        height = dialog.height();
        auto* label = ModalDialogDriver::Find<QLabel>(dialog, "labelMessage");
        const QFontMetrics metrics(label->font());
        // Rounds up the text width divided by the label width. For example, an advance of 2000 in
        // a 400-wide label gives 5 lines.
        lines = (metrics.horizontalAdvance(QString::fromStdString(word)) + label->width() - 1) / label->width();
        area = dialog.screen()->availableGeometry();
        frame = dialog.frameGeometry();
        painted = label->grab().toImage();
        ModalDialogDriver::Click(dialog, "buttonOk2");
    });
    Show("Errore: " + word, kButtonsOk, false, false, kIconError);
    EXPECT_GE(lines, 4);
    // Each wrapped line past the first must add at least 10 pixels to the 160-pixel one-line
    // height.
    EXPECT_GE(height, 160 + (lines - 1) * 10) << "the box grows by the wrapped lines";
    // The whole frame, decorations included, stays inside the screen's available area.
    EXPECT_TRUE(area.contains(frame));
    // The last line is painted inside the label, at its bottom.
    const auto inked = [&](int x0, int x1, int y0, int y1) {
        const QRgb background = painted.pixel(0, 0);
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                if (painted.pixel(x, y) != background) {
                    return true;
                }
            }
        }
        return false;
    };
    ASSERT_FALSE(painted.isNull());
    // Ink in the bottom quarter shows that the last wrapped line is painted, not clipped.
    EXPECT_TRUE(inked(0, painted.width(), painted.height() * 3 / 4, painted.height()));
}

TEST_F(MsgDialogTest, AMessageTallerThanTheScreenScrollsAndTheButtonsStayOnIt) {
    // As long as a service text may be once cut, and a whole answer body, without a blank.
    for (const std::size_t length : {std::size_t{4 * 1024}, std::size_t{100 * 1024}}) {
        SCOPED_TRACE(length);
        const std::string text(length, 'x');
        QRect area;
        QRect frame;
        QRect ok;
        bool okVisible = false;
        int labelHeight = 0;
        int shownHeight = 0;
        ModalDialogDriver::OnNextModal([&](QWidget& dialog) {
            area = dialog.screen()->availableGeometry();
            frame = dialog.frameGeometry();
            QWidget* button = ModalDialogDriver::FindControl(dialog, "buttonOk2");
            // The button rectangle is mapped to screen coordinates so it can be compared with the
            // available area.
            ok = QRect(button->mapToGlobal(QPoint()), button->size());
            okVisible = button->isVisible();
            labelHeight = ModalDialogDriver::FindControl(dialog, "labelMessage")->height();
            QWidget* scroll = ModalDialogDriver::FindControl(dialog, "scrollMessage");
            // Without a scroll area, both heights would be equal and the check below would fail,
            // so a scroll area is required.
            shownHeight = scroll ? scroll->height() : labelHeight;
            ModalDialogDriver::Click(dialog, "buttonOk2");
        });
        EXPECT_EQ(Show(text, kButtonsOk), mrOk);
        EXPECT_TRUE(area.contains(frame));
        EXPECT_TRUE(area.contains(ok));
        EXPECT_TRUE(okVisible);
        EXPECT_GT(labelHeight, shownHeight) << "the rest of the message scrolls";
    }
}

TEST_F(MsgDialogTest, OrdinaryWordsWrapWhole) {
    // Words of which one fits a line and two do not: each is painted on a line of its own, centred, never cut.
    QImage painted;
    int wordWidth = 0;
    int words = 0;
    ModalDialogDriver::OnNextModal([&](QWidget& dialog) {
        auto* label = ModalDialogDriver::Find<QLabel>(dialog, "labelMessage");
        // The width of the first word and the number of words are taken from the label as it was
        // filled.
        wordWidth = QFontMetrics(label->font()).horizontalAdvance(label->text().section(QLatin1Char(' '), 0, 0));
        words = label->text().count(QLatin1Char(' ')) + 1;
        painted = label->grab().toImage();
        ModalDialogDriver::Click(dialog, "buttonOk2");
    });
    const std::string word = "servizioregistrazionecertificatifirma";
    Show(word + " " + word + " " + word, kButtonsOk);
    ASSERT_FALSE(painted.isNull());
    // Two words wider than the label and one word narrower together force exactly one word per
    // line.
    ASSERT_GT(2 * wordWidth, painted.width()) << "two words do not fit a line";
    ASSERT_LT(wordWidth, painted.width());
    // The painted lines: bands of rows with ink, and how far each reaches on either side.
    const QRgb background = painted.pixel(0, 0);
    struct Band {
        int Left;
        int Right;
    };
    std::vector<Band> bands;
    bool inBand = false;
    // Each row gives its leftmost and rightmost ink. A blank row ends a band, and touching ink
    // rows merge into one band that spreads to their widest extent.
    for (int y = 0; y < painted.height(); ++y) {
        int left = painted.width();
        int right = -1;
        for (int x = 0; x < painted.width(); ++x) {
            if (painted.pixel(x, y) != background) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        if (right < 0) {
            inBand = false;
            continue;
        }
        if (!inBand) {
            bands.push_back({left, right});
            inBand = true;
        }
        bands.back() = {std::min(bands.back().Left, left), std::max(bands.back().Right, right)};
    }
    // One band per word shows that each word sits on its own line and none was split.
    ASSERT_EQ(static_cast<int>(bands.size()), words);
    // Margin of a centred single word. For example, a 400-wide label and a 300-wide word give 50,
    // so each band must lie between 47 and 353.
    const int margin = (painted.width() - wordWidth) / 2;
    for (const Band& band : bands) {
        EXPECT_GE(band.Left, margin - 3);
        EXPECT_LE(band.Right, painted.width() - margin + 3);
    }
}

TEST_F(MsgDialogTest, OutsideTextIsShownAsPlainText) {
    const std::string text = "<b>Errore</b> &amp; <a href='x'>dettagli</a>";
    QString shown;
    bool plainMessage = false;
    bool plainTitle = false;
    QString caption;
    ModalDialogDriver::OnNextModal([&](QWidget& dialog) {
        auto* message = ModalDialogDriver::Find<QLabel>(dialog, "labelMessage");
        shown = message->text();
        plainMessage = message->textFormat() == Qt::PlainText;
        plainTitle = ModalDialogDriver::Find<QLabel>(dialog, "labelTitle")->textFormat() == Qt::PlainText;
        caption = dialog.windowTitle();
        ModalDialogDriver::Click(dialog, "buttonOk2");
    });
    // Markup goes into caption, title and message. The message and title labels must show it as
    // literal text.
    ShowMsgDialog(&environment_.Session(), "<i>Quillora</i>", "<h1>Attenzione</h1>", text, kButtonsOk, kIconError);
    EXPECT_EQ(shown.toStdString(), text);
    EXPECT_TRUE(plainMessage);
    EXPECT_TRUE(plainTitle);
    // The window caption keeps the text exactly as passed.
    EXPECT_EQ(caption.toStdString(), "<i>Quillora</i>");
}

TEST_F(MsgDialogTest, TickedNotShowAgainRemembersTheAnswer) {
    bool enabled = false;
    ModalDialogDriver::OnNextModal([&](QWidget& dialog) {
        auto* box = ModalDialogDriver::Find<QCheckBox>(dialog, "checkboxNotDislpay");
        // The box can only be ticked if it is shown and enabled.
        enabled = box->isVisible() && box->isEnabled();
        box->setChecked(true);
        ModalDialogDriver::Click(dialog, "buttonYes");
    });
    EXPECT_EQ(Show("Ricordare?", kButtonsYesNo, true), mrYes);
    EXPECT_TRUE(enabled);
    // No callback is registered for the second call, so the remembered answer must be returned
    // without showing the box.
    EXPECT_EQ(Show("Ricordare?", kButtonsYesNo, true), mrYes) << "answered without a window";
}

TEST_F(MsgDialogTest, IconsAndEnglishCaptions) {
    // The language manager keeps the product-wide choice.
    StartUpShellExtCommands();
    environment_.Session().GetSettingOptions().SetGENERAL_LANGUAGE(ltEnglish);
    // An icon value without a picture must leave the image label's pixmap null.
    const std::pair<int, bool> icons[] = {{kIconError, true}, {kIconExtra2, true}, {999, false}};
    for (const auto& [icon, hasPicture] : icons) {
        bool matches = false;
        QStringList captions;
        ModalDialogDriver::OnNextModal([&](QWidget& dialog) {
            const QPixmap shown = ModalDialogDriver::Find<QLabel>(dialog, "Image")->pixmap();
            // A known icon must paint the same image as MessageIcon gives for that value.
            matches = hasPicture ? shown.toImage() == MessageIcon(icon, true).toImage() : shown.isNull();
            for (const char* name : {"buttonYes", "buttonNo", "checkboxNotDislpay"}) {
                captions << ModalDialogDriver::Find<QAbstractButton>(dialog, name)->text();
            }
            ModalDialogDriver::Click(dialog, "buttonNo");
        });
        Show("Icon", kButtonsYesNo, true, false, icon);
        EXPECT_TRUE(matches) << icon;
        // The captions come from the English language setting. The check box shows because the
        // offer flag is set.
        EXPECT_EQ(captions, (QStringList{"Yes", "No", "Do not show again"}));
    }
    ShutDownShellExtCommands();
}

} // namespace
} // namespace qo
