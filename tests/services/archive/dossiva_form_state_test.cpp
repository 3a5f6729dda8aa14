/*
 * Tests the Dossiva archive window's state and the rules behind it: how login names are split and
 * joined, which profile code a document type gets, how persons are merged by fiscal code, and how
 * a refused document is worded. The fixture wires a session environment, a fake archive web
 * service and a fake secret store to one Dossiva service. Each test scripts the window's user
 * through a callback that fills in the login, clicks buttons and checks the page. It then calls
 * Archive and inspects the message boxes, window events, settings store, keyring and the documents
 * the fake received.
 */
#include "services/archive/dossiva_form_state.h"

#include "common/stored_data_codec.h"
#include "core/session/params.h"
#include "services/archive/dossiva_service.h"
#include "services/archive/libsecret_store.h"
#include "services/archive/secret_store.h"
#include "services/catalogue/service_type_table.h"
#include "services/registry/service_registry.h"
#include "services/transport/service_text.h"
#include "services/transport/soap_fault.h"
#include "support/fake_archive_service.h"
#include "support/fake_secret_store.h"
#include "support/file_fixtures.h"
#include "support/session_environment.h"
#include "support/session_keyring.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qo {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

using TParams = std::vector<std::pair<std::string, std::string>>;

// The password the fake service accepts by default, so logins typed with it pass the credential
// check.
const std::string kPassword = test::FakeArchiveOptions().Password;
// A file with every byte value, so the archived copy shows any change.
const std::string kDocument = [] {
    std::string bytes;
    // 1280 bytes, the values 0 to 255 in order five times over; i = 257 gives byte 1.
    for (int i = 0; i < 256 * 5; ++i) {
        bytes += static_cast<char>(i % 256);
    }
    return bytes;
}();

TEST(DossivaFormRulesTest, LoginNamesSplitAtTheFirstDotAndJoinWithoutABlankDesk) {
    // Only the first dot splits: C01.S2.X keeps S2.X as the desk, and a name without a dot has an
    // empty desk.
    const std::tuple<std::string, std::string, std::string> splits[] = {
        {"C01.S2", "C01", "S2"}, {"C01", "C01", ""}, {"C01.S2.X", "C01", "S2.X"}, {"", "", ""}};
    for (const auto& [stored, centre, desk] : splits) {
        const TDVUsername user = SplitUserName(stored);
        EXPECT_EQ(user.Centre, centre) << stored;
        EXPECT_EQ(user.Desk, desk) << stored;
    }
    EXPECT_EQ(JoinUserName("C01", "S2"), "C01.S2");
    // A desk of only blanks is left out together with its dot, but a desk with text keeps its
    // leading blank, so the join trims nothing.
    EXPECT_EQ(JoinUserName("C01", "  "), "C01");
    EXPECT_EQ(JoinUserName("C01", " S2"), "C01. S2");
}

TEST(DossivaFormRulesTest, ProfileCodes) {
    // 730 takes Int or Ord from the integrative flag and Cng or Sng from the spouse flag. QO_INF
    // becomes Doc.InfVa whatever the flags, while lower-case qo_inf and any other id come back
    // unchanged.
    const std::tuple<std::string, bool, bool, std::string> cases[] = {
        {"730", true, true, "CAF.730.IntCng"},  {"730", true, false, "CAF.730.IntSng"},
        {"730", false, true, "CAF.730.OrdCng"}, {"730", false, false, "CAF.730.OrdSng"},
        {"QO_INF", true, true, "Doc.InfVa"},    {"qo_inf", false, false, "qo_inf"},
        {"UNICO", true, false, "UNICO"},
    };
    for (const auto& [id, integrative, spouse, code] : cases) {
        EXPECT_EQ(ProfileCodeFor(id, integrative, spouse), code) << id;
    }
}

TEST(DossivaFormRulesTest, EachFiscalCodeIsSentOnceWhateverItsLetterCase) {
    const std::vector<dv::DVDocumentWriterContact> persons{{"X", "ROSSI MARIO", "RSSMRA80A01H501U"},
                                                           {std::nullopt, "BIANCHI ANNA", "BNCNNA85M41F205X"},
                                                           {std::nullopt, "Rossi Mario", "rssmra80a01h501u"}};
    // The two ROSSI entries differ only in letter case, so one contact stands for both and keeps
    // the first one's name; its Codice X is not carried over.
    const std::vector<dv::DVDocumentWriterContact> contacts = BuildContacts(persons);
    ASSERT_EQ(contacts.size(), 2u);
    EXPECT_EQ(contacts[0].Codice, std::nullopt);
    EXPECT_EQ(contacts[0].Denominazione, "ROSSI MARIO");
    EXPECT_EQ(contacts[1].CodiceFiscale, "BNCNNA85M41F205X");
    // The lookup ignores letter case as well.
    EXPECT_TRUE(ContainsTaxCode(contacts, "bncnna85m41f205x"));
}

TEST(DossivaFormRulesTest, ARefusedDocumentNamesTheCodeAndTheMessageCutAsOtherServiceTexts) {
    const Translator lang("TformQOServiceDossiva");
    // The code and the message follow a carriage return, joined by a dash.
    EXPECT_EQ(ArchiveFailureText(lang, {"DocumentNameIsEmpty", "M"}),
              "Archiviazione non riuscita.\rErrore: DocumentNameIsEmpty - M");
    const std::string message(100 * 1024, 'x');
    // A 100 KiB message is cut the way CutServiceText cuts any service text, which adds a note of
    // the bytes left out and keeps the whole text under twice the limit.
    const std::string text = ArchiveFailureText(lang, {"DatabaseInsertError", message});
    EXPECT_EQ(text, "Archiviazione non riuscita.\rErrore: DatabaseInsertError - " + CutServiceText(message));
    EXPECT_THAT(text, HasSubstr(" bytes more]"));
    EXPECT_LT(text.size(), 2 * kServiceTextLimit);
}

class DossivaFormStateTest : public testing::Test {
protected:
    DossivaFormStateTest() {
        // The Dossiva section gets LogActive on, and the document file exists before the service
        // is created.
        test::WriteFileBytes(env_.Settings().ProgramFolder() + "Services.ini", "[Dossiva]\nLogActive=1\n");
        test::WriteFileBytes(file_, kDocument);
        // The settings store is an ini file. The added service points at the fake's URL and is
        // cast to its concrete class so tests can call its methods directly.
        services_ = std::make_unique<TQOServices>(&env_.Session(), skIniFile, ServiceTypeTable());
        service_ = std::dynamic_pointer_cast<TQOServiceDossiva>(
            services_->AddService({"Dossiva", &TQOServiceDossiva::ClassInfo, fake_.Url()}));
    }

    std::string StoreValue(const std::string& key) const {
        // A fresh store object each time, so the value read is what the service last wrote; a
        // missing key reads as empty.
        return services_->NewStoreFile().ReadString("Dossiva", key, "");
    }
    void WriteStoreValue(const std::string& key, const std::string& value) const {
        services_->NewStoreFile().WriteString("Dossiva", key, value);
    }
    // The user's login as typed on the login page.
    static void TypeLogin(IArchiveForm& form, const std::string& password, bool persist) {
        TArchiveFormControls& controls = form.Controls();
        controls.Centro = "C01";
        controls.Sportello = "S2";
        controls.UserPassword = password;
        controls.PersistValues = persist;
        // The values are set straight on the controls, then the centre field's change handler runs
        // as typing would run it.
        form.editCentroChange();
    }
    std::vector<std::string> MessageTexts() {
        std::vector<std::string> texts;
        // Every message box of the whole test, in the order shown.
        for (const MsgDialogRequest& request : env_.Ui().MsgDialogs) {
            texts.push_back(request.Text);
        }
        return texts;
    }

    // Declared first because file_'s initializer reads its settings, and members are built in
    // declaration order.
    test::SessionEnvironment env_;
    test::FakeArchiveService fake_;
    // Tests read and seed its Entries and can mark it unavailable.
    test::FakeSecretStore keyring_;
    // The window's default document name is this file's name, as the prefill cases show.
    std::string file_ = (env_.Settings().Environment().Root() / "Modello 730.pdf.p7m").string();
    std::unique_ptr<TQOServices> services_;
    std::shared_ptr<TQOServiceDossiva> service_;
};

TEST_F(DossivaFormStateTest, TheHostsParametersPrefillTypePeriodNameAndPersons) {
    struct Case {
        TParams params;
        int tipoIndex;
        std::string periodYear;
        std::string nome;
        std::vector<std::string> soggetti;
    };
    // Parameter names match in any letter case (id_doc), and a year after the dash in the document
    // id becomes the period. The profile is found by comparing codes without regard to case, so
    // CAF.730.IntCng picks caf.730.intcng at index 1. A blank or missing DOC_NAME falls back to
    // the file's name, and a given one is trimmed.
    const Case cases[] = {
        {{{"id_doc", "730-2015"}, {"INTEGRATIVO", "1"}, {"CFISC_CON", "BNCNNA85M41F205X"}, {"DOC_NAME", " Dich "}},
         1,
         "2015",
         "Dich",
         {""}},
        {{{"ID_DOC", "730"}, {"INTEGRATIVO", "0"}}, 0, "", "Modello 730.pdf.p7m", {}},
        {{{"ID_DOC", "QO_INF"}}, 2, "", "Modello 730.pdf.p7m", {}},
        {{{"ID_DOC", "UNICO-2020"}, {"DOC_NAME", ""}}, -1, "2020", "Modello 730.pdf.p7m", {}},
        {{{"CFISC_DIC", "RSSMRA80A01H501U"},
          {"COGNOME_DIC", "ROSSI"},
          {"NOME_DIC", "MARIO"},
          {"CFISC_CON", "BNCNNA85M41F205X"},
          {"COGNOME_CON", "BIANCHI"},
          {"NOME_CON", ""},
          {"CFISC_TUT", "VRDLGU70C10F205Z"},
          {"NOME_TUT", "LUIGI"},
          {"CODICE_FISCALE", "01234567890"},
          {"COGNOME_NOME", " STUDIO ASSOCIATO "},
          {"CFISC_DIC", "ignored"}},
         -1,
         "",
         "Modello 730.pdf.p7m",
         {"ROSSI MARIO", "BIANCHI", "LUIGI", "STUDIO ASSOCIATO"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nome);
        // A new form for each case, so nothing carries over between cases.
        TformQOServiceDossivaState form(*service_, env_.Session());
        form.FileName = file_;
        form.Params = c.params;
        // The profile list is set by hand, with one code in lower case to show that matching
        // ignores case.
        form.Profiles = {{}, {}, {}};
        form.Profiles[0].Codice = "CAF.730.OrdSng";
        form.Profiles[1].Codice = "caf.730.intcng";
        form.Profiles[2].Codice = "Doc.InfVa";
        form.PrefillFromParams();
        EXPECT_EQ(form.Controls().TipoIndex, c.tipoIndex);
        EXPECT_EQ(form.PeriodYear, c.periodYear);
        EXPECT_EQ(form.Controls().Nome, c.nome);
        // A surname alone or a first name alone is used as it is, and the firm's name is trimmed.
        // A repeated CFISC_DIC adds no one, and a spouse code with no name gives one empty entry.
        EXPECT_EQ(form.Controls().Soggetti, c.soggetti);
    }
}

TEST_F(DossivaFormStateTest, ARejectedLoginShowsTheForcedBoxStaysOnTheLoginPageAndUntickedSavesNothing) {
    test::SessionEnvironment::MakeSilent(env_.Session());
    env_.Ui().AnswerArchiveForm([](IArchiveForm& form) {
        TypeLogin(form, "wrong", false);
        form.buttonAccediClick();
        EXPECT_EQ(form.Controls().Page, TArchivePage::Login);
    });
    // Archive answers false because no document was archived.
    EXPECT_FALSE(service_->Archive(file_, nullptr));
    EXPECT_THAT(MessageTexts(), ElementsAre("Parametri di accesso non riconosciuti"));
    EXPECT_THAT(env_.Ui().ArchiveFormEvents, ElementsAre("page", "login", "login", "busy", "idle"));
    EXPECT_EQ(StoreValue("UserName"), "");
    EXPECT_THAT(keyring_.Entries, IsEmpty());
    // A rejected login stops before the profiles are read.
    EXPECT_THAT(fake_.Operations(), ElementsAre("CredentialCheck"));
}

TEST_F(DossivaFormStateTest, LoginProfilesPrefillAndArchiveSendTheFileAsItIs) {
    const TParams params{{"ID_DOC", "730-2015"},     {"INTEGRATIVO", "1"}, {"CFISC_CON", "BNCNNA85M41F205X"},
                         {"COGNOME_CON", "BIANCHI"}, {"NOME_CON", "ANNA"}, {"CFISC_DIC", "RSSMRA80A01H501U"},
                         {"COGNOME_DIC", "ROSSI"},   {"NOME_DIC", "MARIO"}};
    // Answers are queued in order: the first for the new operator, the second for the new subject,
    // whose fiscal code repeats the declarant's in lower case.
    env_.Ui().AnswerPersonDialog(std::pair<std::string, std::string>{"VRDLGU70C10F205Z", "VERDI LUIGI"});
    env_.Ui().AnswerPersonDialog(std::pair<std::string, std::string>{"rssmra80a01h501u", "ROSSI M."});
    env_.Ui().AnswerArchiveForm([](IArchiveForm& form) {
        TypeLogin(form, kPassword, false);
        form.buttonAccediClick();
        const TArchiveFormControls& controls = form.Controls();
        EXPECT_EQ(controls.Page, TArchivePage::Properties);
        EXPECT_THAT(controls.TipoItems,
                    ElementsAre("CAF.730.OrdSng Modello 730 ordinario",
                                "CAF.730.IntCng Modello 730 integrativo congiunto", "Doc.InfVa Informativa"));
        // Index 1 is the integrative joint profile, chosen because INTEGRATIVO is 1 and a spouse
        // code is given.
        EXPECT_EQ(controls.TipoIndex, 1);
        EXPECT_EQ(controls.Nome, "Modello 730.pdf.p7m");
        EXPECT_THAT(controls.Soggetti, ElementsAre("ROSSI MARIO", "BIANCHI ANNA"));
        form.buttonNuovoClick(TArchivePersons::Operators);
        form.buttonNuovoClick(TArchivePersons::Subjects);
        form.buttonEliminaClick(TArchivePersons::Subjects, {});
        form.Controls().Note = "nota";
        form.buttonArchiviaClick();
    });
    EXPECT_TRUE(service_->Archive(file_, &params));

    EXPECT_THAT(env_.Ui().MsgDialogs, IsEmpty());
    EXPECT_THAT(env_.Ui().PersonDialogsShown,
                ElementsAre(std::pair<std::string, std::string>{"", ""}, std::pair<std::string, std::string>{"", ""}));
    EXPECT_EQ(env_.Ui().ArchiveFormEvents.back(), "close 1");
    EXPECT_THAT(fake_.Violations(), IsEmpty());
    ASSERT_EQ(fake_.Documents().size(), 1u);
    const test::FakeArchivedDocument document = fake_.Documents().front();
    // The archived bytes match the file exactly, so nothing is decoded or re-encoded on the way.
    EXPECT_EQ(document.Bytes, kDocument);
    EXPECT_EQ(document.Texts.at("DocumentoNome"), "Modello 730.pdf.p7m");
    EXPECT_EQ(document.Texts.at("DocumentoNote"), "nota");
    EXPECT_EQ(document.Texts.at("ProfiloCodice"), "CAF.730.IntCng");
    EXPECT_EQ(document.Texts.at("PeriodoAnno"), "2015");
    EXPECT_EQ(document.Texts.at("FileDigitalSigned"), "1");
    // DataEvasione carries a fixed value, not the current time as DocumentoData does below.
    EXPECT_EQ(document.Texts.at("DataEvasione"), "1899-12-30T00:00:00");
    EXPECT_THAT(
        document.Texts.at("DocumentoData"),
        ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(Z|[+-][0-9]{2}:[0-9]{2})"));
    // The second ROSSI goes once; the operator travels in the other array.
    EXPECT_THAT(document.Subjects, ElementsAre("RSSMRA80A01H501U|ROSSI MARIO", "BNCNNA85M41F205X|BIANCHI ANNA"));
    EXPECT_THAT(document.Operators, ElementsAre("VRDLGU70C10F205Z|VERDI LUIGI"));
    // The members must arrive in exactly this order.
    EXPECT_THAT(document.Members,
                ElementsAre("DocumentoNome", "DocumentoImage", "DocumentoNote", "DocumentoData", "ProfiloCodice",
                            "AnagrafeRiferimento", "AnagrafeControParte", "PeriodoAnno", "PeriodoMese",
                            "FileDigitalSigned", "FileTimeStampSigned", "DataEvasione"));
}

TEST_F(DossivaFormStateTest, CancellingOrARefusedDocumentAnswersFalse) {
    // No callback is scripted here, which the test treats as the user cancelling, so Archive
    // answers false.
    EXPECT_FALSE(service_->Archive(file_, nullptr));

    fake_.Script("DocumentWriter", test::FakeArchiveService::ResultAnswer("DocumentWriter", "ProfileCodeUnKnow", "M"));
    env_.Ui().AnswerArchiveForm([](IArchiveForm& form) {
        TypeLogin(form, kPassword, false);
        form.buttonAccediClick();
        // Each check answers with its box and nothing else.
        form.Controls().TipoIndex = -1;
        // With no type chosen, the box appears before any call is made.
        form.buttonArchiviaClick();
        form.Controls().TipoIndex = 0;
        // A valid type reaches DocumentWriter, whose scripted refusal becomes the failure text.
        form.buttonArchiviaClick();
        form.Controls().Nome = " ";
        // A name made only of blanks counts as no name.
        form.buttonArchiviaClick();
    });
    const TParams params{{"CODICE_FISCALE", "01234567890"}, {"COGNOME_NOME", "STUDIO"}};
    EXPECT_FALSE(service_->Archive(file_, &params));
    EXPECT_THAT(MessageTexts(),
                ElementsAre("Indicare il tipo documento", "Archiviazione non riuscita.\rErrore: ProfileCodeUnKnow - M",
                            "Assegnare un nome al documento"));
    // Only one DocumentWriter call is made, so the type and name checks run before the service is
    // called.
    EXPECT_THAT(fake_.Operations(), ElementsAre("CredentialCheck", "ProfilesReader", "DocumentWriter"));

    env_.Ui().AnswerArchiveForm([](IArchiveForm& form) {
        TypeLogin(form, kPassword, false);
        form.buttonAccediClick();
        form.Controls().TipoIndex = 0;
        form.buttonArchiviaClick();
    });
    EXPECT_FALSE(service_->Archive(file_, nullptr));
    // Without parameters there are no persons, and a document cannot go without a subject.
    EXPECT_EQ(MessageTexts().back(), "Indicare almeno un soggetto");
}

TEST_F(DossivaFormStateTest, AFailedCallOrAnUnreadableFileLeavesTheWindowOpenWithNothingLost) {
    const TParams params{{"CODICE_FISCALE", "01234567890"}, {"COGNOME_NOME", "STUDIO"}, {"ID_DOC", "QO_INF"}};
    // The credential check fails with a SOAP fault, the profile read with HTTP 500, and the upload
    // with a dropped connection.
    fake_.Script("CredentialCheck", test::FakeArchiveService::FaultAnswer("Database offline"));
    fake_.Script("ProfilesReader", test::ScriptedAnswer(500, "Internal Server Error"));
    fake_.Script("DocumentWriter", test::ScriptedAnswer::Dropped());
    std::string missing = file_ + ".missing";
    env_.Ui().AnswerArchiveForm([&](IArchiveForm& form) {
        TypeLogin(form, kPassword, true);
        // Each failure is thrown out of the click handler rather than shown in a message box, as
        // the empty MsgDialogs at the end confirms.
        EXPECT_THROW(form.buttonAccediClick(), SoapFault);
        EXPECT_THROW(form.buttonAccediClick(), SoapTransportError);
        EXPECT_EQ(form.Controls().Page, TArchivePage::Login);
        // The third click gets through, so each scripted failure is used only once.
        form.buttonAccediClick();
        ASSERT_EQ(form.Controls().Page, TArchivePage::Properties);
        form.Controls().Note = "nota";
        EXPECT_THROW(form.buttonArchiviaClick(), SoapTransportError);
        // The form passed to the callback is the state object itself, so its file name can be
        // swapped.
        auto& state = static_cast<TformQOServiceDossivaState&>(form);
        state.FileName = missing;
        // An unreadable file fails without losing the typed values: the note and the type survive,
        // as the next checks show.
        EXPECT_THROW(form.buttonArchiviaClick(), QOException);
        state.FileName = file_;
        EXPECT_EQ(form.Controls().Note, "nota");
        // Index 2 is Doc.InfVa, picked from ID_DOC QO_INF.
        EXPECT_EQ(form.Controls().TipoIndex, 2);
        form.buttonArchiviaClick();
    });
    EXPECT_TRUE(service_->Archive(file_, &params));
    // Every call, failed or not, ends with the busy indicator off.
    const std::vector<std::string>& events = env_.Ui().ArchiveFormEvents;
    EXPECT_EQ(std::count(events.begin(), events.end(), "busy"), std::count(events.begin(), events.end(), "idle"));
    EXPECT_EQ(fake_.Documents().size(), 1u);
    EXPECT_THAT(env_.Ui().MsgDialogs, IsEmpty());
}

// A failure of the connection reaches the window's handling in Italian, as the renewal says it; the library's
// and the peer's own words go to the log.
TEST_F(DossivaFormStateTest, ATransportFailureIsSaidInItalian) {
    // Each case pairs a scripted answer with the Italian text the exception must carry and a
    // phrase that must appear in the log.
    const struct {
        const char* what;
        test::ScriptedAnswer answer;
        const char* text;
        const char* logged;
    } cases[]{
        {"a dropped connection", test::ScriptedAnswer::Dropped(), "Impossibile connettersi al servizio", "THttpClient"},
        {"HTTP 500", test::ScriptedAnswer(500, "<html>down</html>", {{"Content-Type", "text/html"}}),
         "Impossibile connettersi al servizio (500)", "HTTP 500 Internal Server Error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake_.Script("CredentialCheck", c.answer);
        // Only log text written after this point is searched, so the first case's entries cannot
        // satisfy the second.
        const std::size_t logBefore = env_.ProgramLog().size();
        env_.Ui().AnswerArchiveForm([&](IArchiveForm& form) {
            TypeLogin(form, kPassword, false);
            try {
                form.buttonAccediClick();
                ADD_FAILURE() << "the login went on";
            } catch (const SoapTransportError& error) {
                EXPECT_EQ(std::string(error.what()), c.text);
            }
            EXPECT_EQ(form.Controls().Page, TArchivePage::Login);
        });
        EXPECT_FALSE(service_->Archive(file_, nullptr));
        EXPECT_THAT(env_.ProgramLog().substr(logBefore), HasSubstr(c.logged));
    }
}

TEST_F(DossivaFormStateTest, AWrongPasswordWithSalvaTickedLeavesTheNameInTheStoreAndThePasswordInTheLoginKeyring) {
    const test::SessionKeyring keyring(true);
    SetSecretStore(nullptr); // the login keyring of the test's own session bus
    // A stored password of the older kind is present so the test can show it being removed.
    WriteStoreValue("UserPassword", EncodeStoredPassword("old", 0));
    env_.Ui().AnswerArchiveForm([](IArchiveForm& form) {
        TypeLogin(form, "wrong pw", true);
        form.buttonAccediClick();
        EXPECT_EQ(form.Controls().Page, TArchivePage::Login);
    });
    EXPECT_FALSE(service_->Archive(file_, nullptr));
    EXPECT_THAT(MessageTexts(), ElementsAre("Parametri di accesso non riconosciuti"));
    // With Salva ticked, the name is saved even though the login was refused.
    EXPECT_EQ(StoreValue("UserName"), "C01.S2");
    EXPECT_EQ(StoreValue("UserPassword"), "") << "the keyring is the password's only home";
    // Read back through libsecret directly, not through the service.
    EXPECT_EQ(TLibsecretStore().LookupSecret("Dossiva", "C01.S2"), "wrong pw");
    EXPECT_THAT(env_.ProgramLog(), Not(HasSubstr("wrong pw")));
}

TEST_F(DossivaFormStateTest, ARememberedPasswordGoesIntoTheKeyringAndTheNextWindowFindsIt) {
    WriteStoreValue("UserPassword", EncodeStoredPassword("old", 0));
    env_.Ui().AnswerArchiveForm([](IArchiveForm& form) {
        TypeLogin(form, "wrong", true);
        form.buttonAccediClick();
        form.Controls().UserPassword = kPassword;
        // The second click succeeds with the right password, and its value replaces the wrong one
        // under the same key, leaving one entry.
        form.buttonAccediClick();
    });
    service_->Archive(file_, nullptr);
    EXPECT_EQ(StoreValue("UserName"), "C01.S2");
    EXPECT_EQ(StoreValue("UserPassword"), "");
    ASSERT_EQ(keyring_.Entries.size(), 1u);
    EXPECT_EQ(keyring_.Entries.at({"Dossiva", "C01.S2"}), kPassword);

    // The next window finds the login and the password.
    env_.Ui().AnswerArchiveForm([](IArchiveForm& form) {
        // The stored C01.S2 is split back into centre and desk.
        EXPECT_EQ(form.Controls().Centro, "C01");
        EXPECT_EQ(form.Controls().Sportello, "S2");
        EXPECT_EQ(form.Controls().UserPassword, kPassword);
        // The Salva box comes back ticked and can be changed.
        EXPECT_TRUE(form.Controls().PersistValues);
        EXPECT_TRUE(form.Controls().PersistValuesEnabled);
    });
    service_->Archive(file_, nullptr);
    EXPECT_THAT(env_.ProgramLog(), Not(HasSubstr("w0rd")));
}

TEST_F(DossivaFormStateTest, PasswordsOfOlderVersionsAndOfTheHostStillPrefill) {
    // One value is in the current tagged encoding and one in the plain scrambled form; both must
    // decode to the password.
    const std::pair<std::string, std::string> stored[] = {
        {EncodeStoredPassword("tagged", 0), "tagged"},
        {ScrambleText("legacy"), "legacy"},
    };
    // A name without a dot, so the desk field stays empty.
    WriteStoreValue("UserName", "C01");
    for (const auto& [value, password] : stored) {
        WriteStoreValue("UserPassword", value);
        env_.Ui().AnswerArchiveForm([&password](IArchiveForm& form) {
            EXPECT_EQ(form.Controls().UserPassword, password);
            EXPECT_EQ(form.Controls().Sportello, "");
        });
        service_->Archive(file_, nullptr);
    }
    // The keyring comes before the store, and the host's parameter before both.
    keyring_.Entries[{"Dossiva", "C01"}] = "from keyring";
    // The keyring entry wins over the store's value.
    EXPECT_EQ(service_->StoredPassword("C01"), "from keyring");
    env_.Session().ParamsEx().SetValue("Dossiva.UserPassword", EncodeStoredPassword("from host", 0));
    // The host's session parameter, encoded like the store, wins over the keyring.
    EXPECT_EQ(service_->StoredPassword("C01"), "from host");
}

TEST_F(DossivaFormStateTest, WithoutASecretServiceThePasswordIsNotRememberedAndTheLoginGoesOn) {
    // The fake store reports that no secret service is there.
    keyring_.Available = false;
    WriteStoreValue("UserPassword", EncodeStoredPassword("old", 0));
    env_.Ui().AnswerArchiveForm([](IArchiveForm& form) {
        // With no keyring, the older store value still fills the password field.
        EXPECT_EQ(form.Controls().UserPassword, "old");
        TypeLogin(form, kPassword, true);
        form.buttonAccediClick();
        EXPECT_EQ(form.Controls().Page, TArchivePage::Properties);
    });
    service_->Archive(file_, nullptr);
    // The name is still saved because Salva is ticked.
    EXPECT_EQ(StoreValue("UserName"), "C01.S2");
    // Nothing new is written in the store's scrambled form; the older value stays for the older versions.
    EXPECT_EQ(StoreValue("UserPassword"), EncodeStoredPassword("old", 0));
    EXPECT_THAT(env_.ProgramLog(), HasSubstr("TQOServiceDossiva: the password of \"C01.S2\" is not remembered"));
    EXPECT_THAT(env_.ProgramLog(), Not(HasSubstr("w0rd")));
}

} // namespace
} // namespace qo
