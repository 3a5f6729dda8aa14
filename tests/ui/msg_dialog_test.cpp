#include "ui/msg_dialog.h"

#include "core/session/lang_manager.h"
#include "core/messages/message_dialogs.h"
#include "core/settings/setting_options.h"
#include "support/ui/modal_dialog_driver.h"
#include "support/ui/ui_environment.h"
#include "ui/message_icons.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace qo {
namespace {

using test::ModalDialogDriver;

class MsgDialogTest : public testing::Test {
protected:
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
        ModalDialogDriver::OnNextModal([&](QWidget& dialog) {
            page = ModalDialogDriver::Find<QStackedWidget>(dialog, "Notebook1")->currentWidget()->objectName();
            isDefault = ModalDialogDriver::Find<QPushButton>(dialog, c.Button)->isDefault();
            ModalDialogDriver::Click(dialog, c.Button);
        });
        EXPECT_EQ(Show("Messaggio", c.Buttons), c.Result);
        EXPECT_EQ(page.toStdString(), c.Page);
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
    ModalDialogDriver::OnNextModal([&](QWidget& dialog) {
        buttonsShown = ModalDialogDriver::FindControl(dialog, "Notebook1")->isVisible();
        checkboxShown = ModalDialogDriver::FindControl(dialog, "checkboxNotDislpay")->isVisible();
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(Show("Operazione completata", kButtonsOkCancel, true, true, kIconInformation), mrOk);
    EXPECT_GE(clock.elapsed(), TformMsgDialog::kAutoCloseMs - 50);
    EXPECT_LT(clock.elapsed(), TformMsgDialog::kAutoCloseMs + 1500);
    EXPECT_FALSE(buttonsShown);
    EXPECT_FALSE(checkboxShown);
}

TEST_F(MsgDialogTest, TheWindowGrowsByTheLinesBeyondTheFirst) {
    int oneLine = 0;
    int threeLines = 0;
    int lineHeight = 0;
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
    Show("Prima riga\rSeconda riga\r\nTerza riga", kButtonsOk);
    EXPECT_EQ(oneLine, 160);
    EXPECT_EQ(threeLines - oneLine, 2 * lineHeight);
    EXPECT_GT(lineHeight, 0);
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
    ShowMsgDialog(&environment_.Session(), "<i>Quillora</i>", "<h1>Attenzione</h1>", text, kButtonsOk, kIconError);
    EXPECT_EQ(shown.toStdString(), text);
    EXPECT_TRUE(plainMessage);
    EXPECT_TRUE(plainTitle);
    EXPECT_EQ(caption.toStdString(), "<i>Quillora</i>");
}

TEST_F(MsgDialogTest, TickedNotShowAgainRemembersTheAnswer) {
    bool enabled = false;
    ModalDialogDriver::OnNextModal([&](QWidget& dialog) {
        auto* box = ModalDialogDriver::Find<QCheckBox>(dialog, "checkboxNotDislpay");
        enabled = box->isVisible() && box->isEnabled();
        box->setChecked(true);
        ModalDialogDriver::Click(dialog, "buttonYes");
    });
    EXPECT_EQ(Show("Ricordare?", kButtonsYesNo, true), mrYes);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(Show("Ricordare?", kButtonsYesNo, true), mrYes) << "answered without a window";
}

TEST_F(MsgDialogTest, IconsAndEnglishCaptions) {
    // The language manager keeps the product-wide choice.
    StartUpShellExtCommands();
    environment_.Session().GetSettingOptions().SetGENERAL_LANGUAGE(ltEnglish);
    const std::pair<int, bool> icons[] = {{kIconError, true}, {kIconExtra2, true}, {999, false}};
    for (const auto& [icon, hasPicture] : icons) {
        bool matches = false;
        QStringList captions;
        ModalDialogDriver::OnNextModal([&](QWidget& dialog) {
            const QPixmap shown = ModalDialogDriver::Find<QLabel>(dialog, "Image")->pixmap();
            matches = hasPicture ? shown.toImage() == MessageIcon(icon, true).toImage() : shown.isNull();
            for (const char* name : {"buttonYes", "buttonNo", "checkboxNotDislpay"}) {
                captions << ModalDialogDriver::Find<QAbstractButton>(dialog, name)->text();
            }
            ModalDialogDriver::Click(dialog, "buttonNo");
        });
        Show("Icon", kButtonsYesNo, true, false, icon);
        EXPECT_TRUE(matches) << icon;
        EXPECT_EQ(captions, (QStringList{"Yes", "No", "Do not show again"}));
    }
    ShutDownShellExtCommands();
}

} // namespace
} // namespace qo
