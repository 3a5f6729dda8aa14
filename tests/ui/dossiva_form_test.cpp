/*
 * Tests the Dossiva archive window and its person window against a fake archive service and a fake
 * secret store. Each fixture writes a Services.ini with a Dossiva section and a file to archive,
 * builds the service registry and registers the Dossiva service at the fake's URL. A test then
 * calls Archive, whose modal window a hook drives: it logs in, reads the properties page, adds
 * people and archives or cancels. Afterwards the test checks what the fake received and what the
 * keyring holds. A parameterised suite repeats the layout checks on two screen sizes.
 */
#include "ui/dossiva_form.h"
#include "ui/dossiva_person_form.h"

#include "services/archive/dossiva_service.h"
#include "services/catalogue/service_type_table.h"
#include "services/registry/service_registry.h"
#include "support/fake_archive_service.h"
#include "support/fake_secret_store.h"
#include "support/file_fixtures.h"
#include "support/ui/modal_dialog_driver.h"
#include "support/ui/ui_environment.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextDocumentFragment>
#include <QTreeWidget>

#include <map>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qo {
namespace test {
// The screen's size in a test's name.
void PrintTo(const ScreenGeometry& screen, std::ostream* out) {
    *out << screen.Width << "x" << screen.Height;
}
} // namespace test

namespace {

using test::ModalDialogDriver;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A fiscal code that passes the formal check (letters, digits and check character in place).
constexpr const char* kValidTaxCode = "RSSMRA80A01H501U";

QString EditText(QWidget& dialog, const QString& name) {
    return ModalDialogDriver::Find<QLineEdit>(dialog, name)->text();
}

// Collects the first column of each top-level row, which is where the person lists show their
// names.
QStringList ListItems(QWidget& dialog, const QString& name) {
    QStringList items;
    auto* list = ModalDialogDriver::Find<QTreeWidget>(dialog, name);
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        items << list->topLevelItem(i)->text(0);
    }
    return items;
}

class DossivaFormTest : public testing::Test {
protected:
    DossivaFormTest() {
        // Written before TQOServices is built, so the Dossiva section is in place when the
        // registry is made.
        test::WriteFileBytes(environment_.Sessions().Settings().ProgramFolder() + "Services.ini", "[Dossiva]\n");
        test::WriteFileBytes(file_, document_);
        services_ = std::make_unique<TQOServices>(&environment_.Session(), skIniFile, ServiceTypeTable());
        // dynamic_pointer_cast gives null if AddService made a service of another type.
        service_ = std::dynamic_pointer_cast<TQOServiceDossiva>(
            services_->AddService({"Dossiva", &TQOServiceDossiva::ClassInfo, fake_.Url()}));
    }

    test::UiEnvironment environment_;
    test::FakeArchiveService fake_;
    test::FakeSecretStore keyring_;
    // The explicit length of 14 keeps the embedded NUL and high bytes, which a plain C string
    // would cut at the NUL; the fake's stored bytes are compared with these.
    std::string document_ = std::string("%PDF-1.7\n\0\x01\xfe\xff", 14);
    std::string file_ = (environment_.Sessions().Settings().Environment().Root() / "dichiarazione.pdf.p7m").string();
    std::unique_ptr<TQOServices> services_;
    std::shared_ptr<TQOServiceDossiva> service_;
};

TEST_F(DossivaFormTest, TheUserLogsInPicksThePersonsAndArchivesTheFile) {
    // The scripted fault makes the first login fail; the test expects the second click of
    // buttonAccedi to reach the properties page.
    fake_.Script("CredentialCheck", test::FakeArchiveService::FaultAnswer("Database offline"));
    QString caption;
    QString errorText;
    bool passwordMasked = false;
    bool persistEnabledWhenBlank = true;
    QString tipo;
    QStringList soggetti;
    QString nome;
    bool refusedWhileInvalid = false;
    QString invalidHint;
    ModalDialogDriver::OnNextModal([&](QWidget& window) {
        caption = window.windowTitle();
        // Read before anything is typed: the persist box is expected to be disabled while the
        // fields are blank.
        persistEnabledWhenBlank = ModalDialogDriver::Find<QCheckBox>(window, "checkboxPersitValues")->isEnabled();
        ModalDialogDriver::TypeText(window, "editCentro", "C01");
        ModalDialogDriver::TypeText(window, "editSportello", "S2");
        ModalDialogDriver::TypeText(window, "editUserPassword",
                                    QString::fromStdString(test::FakeArchiveOptions().Password));
        passwordMasked =
            ModalDialogDriver::Find<QLineEdit>(window, "editUserPassword")->echoMode() == QLineEdit::Password;
        // With persist ticked, the test expects the password in keyring_ under Dossiva and
        // "C01.S2", centre and desk joined by a dot.
        ModalDialogDriver::Click(window, "checkboxPersitValues");

        // The service's fault ends at the error box; the window stays, with what was typed.
        ModalDialogDriver::OnNextModal([&](QWidget& box) {
            errorText = ModalDialogDriver::Find<QLabel>(box, "labelMessage")->text();
            ModalDialogDriver::Click(box, "buttonOk2");
        });
        ModalDialogDriver::Click(window, "buttonAccedi");
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(EditText(window, "editCentro"), "C01");
        ModalDialogDriver::Click(window, "buttonAccedi");

        // A successful login switches the stacked Notebook to its Properties page, where type,
        // name and subjects come from the parameters passed to Archive.
        EXPECT_EQ(ModalDialogDriver::Find<QStackedWidget>(window, "Notebook")->currentWidget()->objectName(),
                  "Properties");
        tipo = ModalDialogDriver::Find<QComboBox>(window, "comboTipo")->currentText();
        nome = EditText(window, "editNome");
        soggetti = ListItems(window, "listviewSoggetti");

        // The first code is refused with a tooltip while the window stays open; the code is then
        // selected and replaced by kValidTaxCode, and the name is expected upper-cased among the
        // operators that the fake receives.
        ModalDialogDriver::OnNextModal([&](QWidget& person) {
            ModalDialogDriver::TypeText(person, "editCodiceFiscale", "vrdlgu70c10f205a");
            ModalDialogDriver::TypeText(person, "editDenominazione", "verdi luigi");
            ModalDialogDriver::Click(person, "buttonOK");
            refusedWhileInvalid = person.isVisible();
            invalidHint = ModalDialogDriver::Find<QLineEdit>(person, "editCodiceFiscale")->toolTip();
            auto* code = ModalDialogDriver::Find<QLineEdit>(person, "editCodiceFiscale");
            code->selectAll();
            ModalDialogDriver::TypeText(person, "editCodiceFiscale", kValidTaxCode);
            ModalDialogDriver::Click(person, "buttonOK");
        });
        // Operators are on the second tab, so the tab is switched before its New button is
        // clicked.
        ModalDialogDriver::Find<QTabWidget>(window, "PageControl")->setCurrentIndex(1);
        ModalDialogDriver::Click(window, "buttonNuovoOperatori");
        ModalDialogDriver::Click(window, "buttonArchivia");
    });
    // The test expects these to select the joint integrative 730 type and to give the single
    // subject "BIANCHI ANNA" from the spouse's code and names.
    const std::vector<std::pair<std::string, std::string>> params{{"ID_DOC", "730-2015"},
                                                                  {"INTEGRATIVO", "1"},
                                                                  {"CFISC_CON", "BNCNNA85M41F205X"},
                                                                  {"COGNOME_CON", "BIANCHI"},
                                                                  {"NOME_CON", "ANNA"}};
    EXPECT_TRUE(service_->Archive(file_, &params));

    EXPECT_EQ(caption, "Dossiva");
    EXPECT_FALSE(persistEnabledWhenBlank);
    EXPECT_TRUE(passwordMasked);
    EXPECT_TRUE(errorText.contains("Database offline")) << errorText.toStdString();
    EXPECT_EQ(tipo, "CAF.730.IntCng Modello 730 integrativo congiunto");
    EXPECT_EQ(nome, "dichiarazione.pdf.p7m");
    EXPECT_EQ(soggetti, QStringList{"BIANCHI ANNA"});
    EXPECT_TRUE(refusedWhileInvalid);
    EXPECT_EQ(invalidHint, "Codice fiscale formalmente errato");

    EXPECT_THAT(fake_.Violations(), IsEmpty());
    ASSERT_EQ(fake_.Documents().size(), 1u);
    EXPECT_EQ(fake_.Documents().front().Bytes, document_);
    // Subjects and operators reach the service as code and name joined by a bar.
    EXPECT_THAT(fake_.Documents().front().Subjects, ElementsAre("BNCNNA85M41F205X|BIANCHI ANNA"));
    EXPECT_THAT(fake_.Documents().front().Operators, ElementsAre(std::string(kValidTaxCode) + "|VERDI LUIGI"));
    // at throws std::out_of_range if nothing was stored under that key, which fails the test.
    EXPECT_EQ(keyring_.Entries.at({"Dossiva", "C01.S2"}), test::FakeArchiveOptions().Password);
}

// The archive window on a screen of the size given, with a profile whose description is long.
class DossivaFormScreenTest : public testing::TestWithParam<test::ScreenGeometry> {
protected:
    DossivaFormScreenTest() {
        test::WriteFileBytes(environment_.Sessions().Settings().ProgramFolder() + "Services.ini", "[Dossiva]\n");
        test::WriteFileBytes(file_, "%PDF-1.7\n");
        services_ = std::make_unique<TQOServices>(&environment_.Session(), skIniFile, ServiceTypeTable());
        service_ = std::dynamic_pointer_cast<TQOServiceDossiva>(
            services_->AddService({"Dossiva", &TQOServiceDossiva::ClassInfo, fake_.Url()}));
    }

    // Appends one profile with a 300-character description to the fake's default options.
    static test::FakeArchiveOptions LongProfile() {
        test::FakeArchiveOptions options;
        options.Profiles.push_back({"CAF.LUNGO", kLongDescription});
        return options;
    }

    // Markup in the service's words must show as it stands.
    static inline const std::string kLongDescription = [] {
        // Starts with bold tags and repeats a phrase until the text reaches at least 300
        // characters, then cuts it to exactly 300.
        std::string text = "<b>Modello</b> ";
        while (text.size() < 300) {
            text += "Dichiarazione dei redditi con allegati ";
        }
        return text.substr(0, 300);
    }();

    // Each instance gives the UI environment the screen geometry of its parameter.
    test::UiEnvironment environment_{{GetParam()}};
    test::FakeArchiveService fake_{LongProfile()};
    test::FakeSecretStore keyring_;
    std::string file_ = (environment_.Sessions().Settings().Environment().Root() / "lungo.pdf.p7m").string();
    std::unique_ptr<TQOServices> services_;
    std::shared_ptr<TQOServiceDossiva> service_;
};

TEST_P(DossivaFormScreenTest, ALongProfileLeavesEveryButtonInsideTheScreen) {
    std::map<std::string, QRect> buttons;
    QRect area;
    QRect frame;
    QString tipoTip;
    int comboWidth = 0;
    int wholeTextWidth = 0;
    int shiftWhileBusy = -1;
    ModalDialogDriver::OnNextModal([&](QWidget& window) {
        ModalDialogDriver::TypeText(window, "editCentro", "C01");
        ModalDialogDriver::TypeText(window, "editSportello", "S2");
        ModalDialogDriver::TypeText(window, "editUserPassword",
                                    QString::fromStdString(test::FakeArchiveOptions().Password));
        ModalDialogDriver::Click(window, "buttonAccedi");
        // Taken after login, with the properties page and the long profile showing.
        area = window.screen()->availableGeometry();
        frame = window.frameGeometry();
        for (QPushButton* button : window.findChildren<QPushButton*>()) {
            if (button->isVisible()) {
                // Each visible button's rectangle in global coordinates, so it can be compared
                // with the screen's available area.
                buttons[button->objectName().toStdString()] = QRect(button->mapToGlobal(QPoint()), button->size());
            }
        }
        auto* combo = ModalDialogDriver::Find<QComboBox>(window, "comboTipo");
        // The last item is the long profile, since LongProfile appends it after the fake's default
        // profiles.
        combo->setCurrentIndex(combo->count() - 1);
        // The tooltip is rich text; turned to plain text it must still contain the literal bold
        // tags of the description, not bold formatting.
        tipoTip = QTextDocumentFragment::fromHtml(combo->toolTip()).toPlainText(); // as the tooltip shows it
        comboWidth = combo->width();
        // The combo must stay narrower than a third of the whole text measured in its own font.
        wholeTextWidth = combo->fontMetrics().horizontalAdvance(tipoTip);
        // The busy indicator takes no room of the fields.
        auto* edit = ModalDialogDriver::FindControl(window, "editNome");
        const int top = edit->mapTo(&window, QPoint()).y();
        // The cast throws std::bad_cast if the window does not implement IArchiveFormView.
        auto& view = dynamic_cast<IArchiveFormView&>(window);
        view.SetBusy(true);
        // Delivers the queued layout requests, so any move caused by the indicator shows before
        // measuring.
        QApplication::sendPostedEvents(); // the layout's pending requests
        shiftWhileBusy = edit->mapTo(&window, QPoint()).y() - top;
        view.SetBusy(false);
        ModalDialogDriver::Click(window, "buttonCancelProperties");
    });
    EXPECT_FALSE(service_->Archive(file_, nullptr));
    SCOPED_TRACE(testing::Message() << "screen " << GetParam().Width << "x" << GetParam().Height);
    // The whole frame, decorations included, must fit inside the screen's available area.
    EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    for (const char* name :
         {"buttonArchivia", "buttonCancelProperties", "buttonNuovoSoggetti", "buttonEliminaSoggetti"}) {
        ASSERT_TRUE(buttons.count(name)) << name;
        EXPECT_TRUE(area.contains(buttons[name])) << name;
    }
    EXPECT_EQ(tipoTip.toStdString(), "CAF.LUNGO " + kLongDescription) << "the whole text as the tooltip";
    EXPECT_LT(comboWidth, wholeTextWidth / 3) << "a bounded width, the item elided";
    EXPECT_EQ(shiftWhileBusy, 0);
}

// The name generator turns each geometry into a test name such as 1280x1024 or 800x600.
INSTANTIATE_TEST_SUITE_P(Screens, DossivaFormScreenTest,
                         testing::Values(test::ScreenGeometry{0, 0, 1280, 1024}, test::ScreenGeometry{0, 0, 800, 600}),
                         [](const testing::TestParamInfo<test::ScreenGeometry>& info) {
                             return std::to_string(info.param.Width) + "x" + std::to_string(info.param.Height);
                         });

// Cancel on the login page ends the call before any request reaches the fake.
TEST_F(DossivaFormTest, AnnullaClosesTheWindowAndNothingIsArchived) {
    ModalDialogDriver::OnNextModal([](QWidget& window) { ModalDialogDriver::Click(window, "buttonCancel"); });
    EXPECT_FALSE(service_->Archive(file_, nullptr));
    EXPECT_THAT(fake_.Operations(), IsEmpty());
}

TEST_F(DossivaFormTest, ThePersonWindowTurnsTextToUpperCaseAndRefusesOkForAnInvalidCode) {
    struct Case {
        const char* code;
        const char* name;
        bool okEnabled;
        bool red;
        bool accepted;
    };
    // OK is enabled only with both fields non-blank; red, a style sheet on the code field, marks
    // an empty code or one that fails the check, like the third, which differs from kValidTaxCode
    // only in its last character; only the last case is accepted, its text upper-cased.
    const Case cases[] = {
        {"", "ROSSI", false, true, false},
        {"rssmra80a01h501u", "  ", false, false, false},
        {"RSSMRA80A01H501X", "ROSSI", true, true, false},
        {"rssmra80a01h501u", "rossi mario", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        bool okEnabled = false;
        bool red = false;
        ModalDialogDriver::OnNextModal([&](QWidget& person) {
            ModalDialogDriver::TypeText(person, "editCodiceFiscale", c.code);
            ModalDialogDriver::TypeText(person, "editDenominazione", c.name);
            auto* ok = ModalDialogDriver::Find<QPushButton>(person, "buttonOK");
            okEnabled = ok->isEnabled();
            red = !ModalDialogDriver::Find<QLineEdit>(person, "editCodiceFiscale")->styleSheet().isEmpty();
            // click does nothing on a disabled button; if the window is still open, Cancel closes
            // it so the next case starts with a fresh window.
            ok->click();
            if (person.isVisible()) {
                ModalDialogDriver::Click(person, "buttonCancel");
            }
        });
        std::string code = "";
        std::string name = "";
        // Called with a null parent; code and name are expected to change only when the window is
        // accepted.
        EXPECT_EQ(ShowFormQOServiceDossivaAnag(nullptr, &environment_.Session(), code, name), c.accepted);
        EXPECT_EQ(okEnabled, c.okEnabled);
        EXPECT_EQ(red, c.red);
        if (c.accepted) {
            EXPECT_EQ(code, "RSSMRA80A01H501U");
            EXPECT_EQ(name, "ROSSI MARIO");
        }
    }
}

} // namespace
} // namespace qo
