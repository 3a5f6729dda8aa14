/*
 * Drives the card reader selection dialog through a modal hook. The fixture offers a smart card
 * and a remote HSM, and the hook records the caption, the prompt, the list and whether the
 * remember box shows before choosing and pressing OK. Each test compares what was seen with the
 * answer that ShowModal returns.
 */
#include "ui/card_reader_form.h"

#include "core/settings/setting_options.h"
#include "devices/cards/card_reader_dialog.h"
#include "support/ui/modal_dialog_driver.h"
#include "support/ui/ui_environment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include <gtest/gtest.h>

namespace qo {
namespace {

using test::ModalDialogDriver;

// What the hook read from the dialog; it is filled before ShowModal returns.
struct Seen {
    QString caption;
    QString prompt;
    QStringList items;
    bool rememberVisible = false;
};

class CardReaderFormTest : public testing::Test {
protected:
    // Shows the dialog for a card and a remote HSM, records what it shows, picks the second item and ticks the box
    // when it is shown.
    SelectCardReaderAnswer ShowWithCardAndHsm(Seen& seen) {
        auto dialog = TCardReaderDialog::CreateWithSession(environment_.Session());
        TSmartCard card = TSmartCard::CreateFromType(scIncard);
        card.Name = "Lettore Uno";
        TSmartCard hsm = TSmartCard::CreateFromType(scHSM);
        hsm.Name = "Servizio remoto";
        dialog->Candidates = {card, hsm};
        // Armed before ShowModal, the hook runs when the dialog opens and closes it itself by
        // clicking OK.
        ModalDialogDriver::OnNextModal([&](QWidget& window) {
            seen.caption = window.windowTitle();
            seen.prompt = ModalDialogDriver::Find<QLabel>(window, "lPrompt")->text();
            auto* combo = ModalDialogDriver::Find<QComboBox>(window, "comboSlot");
            for (int i = 0; i < combo->count(); ++i) {
                seen.items << combo->itemText(i);
            }
            // Index 1 is the HSM entry, so an ItemIndex of 1 in the answer shows the selection
            // travels back.
            combo->setCurrentIndex(1);
            auto* remember = ModalDialogDriver::Find<QCheckBox>(window, "checkboxLastReader");
            // isVisibleTo asks whether the box would show with the window shown, which holds even
            // while the window is still opening.
            seen.rememberVisible = remember->isVisibleTo(&window);
            if (seen.rememberVisible) {
                remember->setChecked(true);
            }
            ModalDialogDriver::Click(window, "buttonOK");
        });
        return dialog->ShowModal(false);
    }

    test::UiEnvironment environment_;
};

TEST_F(CardReaderFormTest, ACardAndAnHsmAskForTheRepositoryAndTheAnswerComesBack) {
    Seen seen;
    const SelectCardReaderAnswer answer = ShowWithCardAndHsm(seen);
    EXPECT_EQ(seen.caption, "Dispositivo contenente i certificati");
    EXPECT_EQ(seen.prompt, "Selezionare il dispositivo contenente i certificati (lettore smart card, hsm)");
    EXPECT_EQ(seen.items, (QStringList{"Lettore Uno", "Servizio remoto"}));
    EXPECT_TRUE(seen.rememberVisible);
    EXPECT_EQ(answer.ModalResult, mrOk);
    EXPECT_EQ(answer.ItemIndex, 1);
    EXPECT_TRUE(answer.RememberTicked);
}

TEST_F(CardReaderFormTest, TheRememberBoxIsHiddenForNull) {
    // With the last reader set to "@null" the box is hidden, so the hook leaves it unticked, while
    // the chosen index still comes back.
    environment_.Session().GetSettingOptions().SetGENERAL_LAST_READER("@null");
    Seen seen;
    const SelectCardReaderAnswer answer = ShowWithCardAndHsm(seen);
    EXPECT_FALSE(seen.rememberVisible);
    EXPECT_FALSE(answer.RememberTicked);
    EXPECT_EQ(answer.ItemIndex, 1);
}

} // namespace
} // namespace qo
