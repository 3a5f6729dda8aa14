// What the user reads on the windows of the main road: every control's caption in the window's language, and
// painted. The main window is made as the entry point makes it; the dialogs through the routines that open them.
#include "ui/main_window.h"

#include "app/command_line.h"
#include "app/main_window_state.h"
#include "core/messages/message_dialogs.h"
#include "core/messages/message_layer.h"
#include "devices/cards/card_reader_dialog.h"
#include "devices/cards/device_prompts.h"
#include "support/ui/modal_dialog_driver.h"
#include "support/ui/shown_captions.h"
#include "support/ui/ui_environment.h"

#include <QCheckBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

namespace qo {
namespace {

using test::ExpectCaptionsShown;
using test::ModalDialogDriver;
using test::ShownCaption;

// Expected captions take the form object name, colon, shown text.
const ShownCaption kClause1 =
    "RzLabel2: Il Titolare si dichiara pienamente consapevole del fatto che il rinnovo di quanto richiesto è posto in "
    "essere da Orvanta alle condizioni e nei termini previsti nelle Condizioni generali di contratto (Mod.ORV CA01), "
    "presenti sul sito all'indirizzo :";
const ShownCaption kClause2 =
    "RzLabel3: Ai sensi e per gli effetti degli artt. 1341 e 1342 c.c., il Titolare, dopo aver preso chiara e "
    "integrale visione delle suddette Condizioni generali (Mod.ORV CA01), dichiara di ben conoscere e accettare "
    "espressamente le clausole contenute nei seguenti articoli: Art. 2 (Struttura del contratto); Art. 3 (Oggetto); "
    "Art. 4 (Conclusione del contratto); Art. 5 (Requisiti hardware e software); Art. 6 (Validità e rinnovo dei "
    "Certificati); Art.7 (Revoca e sospensione dei Certificati); Art. 8 (Prezzo); Art. 9 (Fatturazione); Art. 10 "
    "(Obblighi e responsabilità del Titolare); Art. 11 (Garanzia e assistenza); Art. 12 (Obblighi e responsabilità "
    "del Certificatore); Art. 13 (Clausola risolutiva espressa); Art. 14 (Recesso e informativa ex D.Lgs. 206/2005 e "
    "70/2003); Art. 15 (Disposizioni generali); Art. 17 (Foro competente).";

// The renewal page's captions. The entry with nothing before the colon is a control without an
// object name. The access-data button is expected only when the caller asks for it.
std::vector<ShownCaption> RenewalPage(bool withAccessData) {
    std::vector<ShownCaption> captions{
        "labelTitle: Rinnovo certificati",
        "buttonSelectSmartcard: Selezione dispositivo",
        ": Codice dispositivo",
        "listviewCertificates.Column0: Certificato",
        "listviewCertificates.Column1: Scadenza",
        "buttonRenewCert: Rinnovo certificati",
        "buttonClose: Chiudi",
    };
    if (withAccessData) {
        captions.push_back("buttonAuthParams: Dati di accesso al servizio");
    }
    return captions;
}

class WindowCaptionsTest : public testing::Test {
protected:
    // Registration-office mode is a process-wide setting the main-window test changes, so it is
    // set back to off after every test.
    ~WindowCaptionsTest() override { SetRegistrationOfficeMode(false); }

    // Runs the routine that opens a dialog and checks the dialog's captions while it is shown.
    void ExpectDialog(const std::function<void()>& open, const QString& title, std::vector<ShownCaption> expected) {
        bool shown = false;
        ModalDialogDriver::OnNextModal([&](QWidget& dialog) {
            shown = true;
            EXPECT_EQ(dialog.windowTitle(), title);
            ExpectCaptionsShown(dialog, expected);
            ModalDialogDriver::PressKey(dialog, "", Qt::Key_Escape);
        });
        open();
        EXPECT_TRUE(shown) << title.toStdString();
    }

    test::UiEnvironment environment_;
};

TEST_F(WindowCaptionsTest, TheMainWindowShowsThePageOfEachModeWithItsTexts) {
    // Adjacent string literals join the web-host macro into the link's caption.
    const std::string link = "Label1: http://" QOCA_WEB_HOST "/pdf/CondizioniGenenerali.pdf";
    // With office mode on, the window is expected to open straight on the renewal page with the
    // access-data button. With it off, the window starts on the clauses page and reaches the
    // renewal page, without that button, only after both boxes are ticked and Next is clicked.
    for (const bool registrationOffice : {false, true}) {
        SCOPED_TRACE(registrationOffice);
        SetRegistrationOfficeMode(registrationOffice);
        const auto window = TformBase::Create<TformqocaMain>();
        window->show();
        if (registrationOffice) {
            ExpectCaptionsShown(*window, RenewalPage(true));
            continue;
        }
        ExpectCaptionsShown(*window, {"labelTitle: Leggere e confermare le seguenti clausole vessatorie", kClause1,
                                      link, kClause2, "buttonNext: Avanti >", "RzButton2: Chiudi"});
        // The renewal page, reached as the user reaches it.
        for (const char* box : {"checkBoxClause1", "checkBoxClause2"}) {
            window->findChild<QCheckBox*>(box)->click();
        }
        window->findChild<QPushButton*>("buttonNext")->click();
        ExpectCaptionsShown(*window, RenewalPage(false));
    }
}

// Each dialog is opened through the routine the program uses, with throwaway outputs. The
// handler's Escape lets each routine return before the next dialog is opened.
TEST_F(WindowCaptionsTest, TheDialogsOfTheMainRoadShowTheirTexts) {
    TQoMemorySession& session = environment_.Session();
    ExpectDialog(
        [&] {
            auto dialog = TCardReaderDialog::CreateWithSession(session);
            TSmartCard card = TSmartCard::CreateFromType(scIncard);
            card.Name = "Lettore Uno";
            // A single candidate reader is enough for the selection dialog to open and show its
            // captions.
            dialog->Candidates = {card};
            dialog->ShowModal(false);
        },
        "Lettore smart card",
        {"lPrompt: Selezionare il lettore smart card :", "checkboxLastReader: Memorizza il dispositivo selezionato",
         "buttonOK: OK", "buttonCancel: Annulla"});
    ExpectDialog(
        [&] {
            std::string pin;
            RequestPin(session, pin, false);
        },
        "PIN ",
        {"labelTitle: Inserire il PIN per la lettura della smart card ", "buttonOK: OK", "buttonCancel: Annulla"});
    ExpectDialog(
        [&] {
            std::string puk;
            std::string pin;
            ShowMangePin(session, 0, puk, pin);
        },
        "Sblocco dispositivo",
        {"labelTitle: Inserire il PUK e il nuovo PIN", "labelOldPin: PUK", "labelNewPin: Nuovo PIN",
         "labelConfirmNewPin: Conferma PIN", "buttonOK: OK", "buttonCancel: Annulla"});
    ExpectDialog(
        [&] {
            std::string user;
            std::string password;
            EditAccessData(nullptr, &session, user, password);
        },
        "Autenticazione",
        {"labelTitle: Inserire i parametri per l'accesso al servizio", ": Nome utente", ": Password", "buttonOK: OK",
         "buttonCancel: Annulla"});
    // The information and question boxes share the window title. They differ in their title label
    // and buttons: one OK button for information, Yes and No for the question.
    ExpectDialog(
        [&] { ShowInformation(&session, "Rinnovo certificati avvenuto con succeso", false, true); }, "Quillora",
        {"labelTitle: Informazioni", "labelMessage: Rinnovo certificati avvenuto con succeso", "buttonOk2: OK"});
    ExpectDialog([&] { ShowQuestion(&session, "Si desidera procedere con la firma?", mrNo, kButtonsYesNo); },
                 "Quillora",
                 {"labelTitle: Attenzione", "labelMessage: Si desidera procedere con la firma?", "buttonYes: Si",
                  "buttonNo: No"});
}

} // namespace
} // namespace qo
