/*
 * Tests SelectSmartCard, which gathers the devices a TCardReaderFilter allows: PC/SC readers or
 * PKCS#11 tokens, the user's certificate store, remote HSM services, local key stores and a file
 * pseudo device. It picks one of them through the host's OnReaderSelection callback, the
 * ReaderName and ReaderIndex parameters, the remembered GENERAL_LAST_READER, or the card reader
 * dialog. DeviceChoiceTest installs a fixed set of four non-card candidates through the
 * SettingLinks and DeviceServiceLinks hooks, and its destructor resets those hooks. The dialog's
 * caption and prompt are checked on their own, and two tests run with the PC/SC service
 * unreachable. MiddlewareTest runs enumeration, slot lookup, library choice and device codes on
 * two SoftHSM tokens behind a test shim.
 */
#include "devices/cards/device_selection.h"

#include "common/start_up_values.h"
#include "core/session/params.h"
#include "core/session/readers.h"
#include "core/settings/setting_links.h"
#include "core/settings/setting_options.h"
#include "devices/cards/card_reader_dialog.h"
#include "devices/cards/local_storage.h"
#include "devices/cards/pkcs11/pkcs11_library_choice.h"
#include "devices/cards/pkcs11/pkcs11_module.h"
#include "devices/cards/pkcs11/pkcs11_session.h"
#include "devices/cards/pkcs11/token_slots.h"
#include "platform/program_file.h"
#include "support/file_fixtures.h"
#include "support/session_environment.h"
#include "support/softhsm.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

namespace qo {
namespace {

using test::SessionEnvironment;

// A service class as the filter carries it: only its address counts here.
const char kHsmClassTag = 0;
// The pointer is never dereferenced in this file. The HSM hook below only asks whether the
// filter's class list is empty.
const ServiceClass* const kHsmClass = reinterpret_cast<const ServiceClass*>(&kHsmClassTag);

// A remote HSM service that only has a name.
class NamedHsmService : public IHsmDeviceService {
public:
    // Every member other than the name returns a fixed empty or failing result. The service can
    // therefore be listed, but it loads no certificates and signs nothing.
    explicit NamedHsmService(std::string name) : name_(std::move(name)) {}
    std::string ServiceName() const override { return name_; }
    bool IsCertificateService() const override { return true; }
    bool IsSignService() const override { return true; }
    bool LoadCertificates(TQOMemoryCertificateStore&) override { return false; }
    TQOHSMCredentials GetCredentials() const override { return {}; }
    void ClearCredentials() override {}
    void SetSigningCertificate(const TX509Certificate&) override {}
    bool SignHash(const std::string&, std::string&) override { return false; }

private:
    std::string name_;
};

// The devices of every choice test, without cards: the user's store, a remote HSM, a key store and the file
// pseudo device, in that order.
class DeviceChoiceTest : public testing::Test {
protected:
    // MachineDataFolder is pointed into the test environment's root so the key store files land in
    // that tree. The trailing slash matters because the folder is joined to file names by plain
    // concatenation.
    DeviceChoiceTest() {
        // One key store of type 1 on disk, and another of a name the list does not take.
        StartUpValues values = CurrentStartUpValues();
        values.MachineDataFolder = (environment_.Settings().Environment().Root() / "var/lib/Quillora").string() + "/";
        SetStartUpValues(values);
        // Only the .qoki file shows up as a candidate, named without its extension. The .p12
        // appears in no expectation.
        test::WriteFileBytes(GetLocalStorageTypeFolder(kLocalStorageInfo[1]) + "Archivio.qoki", "x");
        test::WriteFileBytes(GetLocalStorageTypeFolder(kLocalStorageInfo[1]) + "Altro.p12", "x");
        SettingLinks().CreateLocalStorages = [] {
            return std::make_shared<TQOLocalStorages>();
        };
        TSettingOptions& settings = session_.GetSettingOptions();
        // SkipPKCS11CardReader keeps card readers out of these tests, so only the four non-card
        // candidates remain. WinCertStorageActive lets the user's store be offered.
        settings.WriteBool("Expert", "SkipPKCS11CardReader", true);
        settings.WriteBool("Expert", "WinCertStorageActive", true);
        // The hook offers the single named service only when the filter carries at least one
        // service class.
        DeviceServiceLinks().HsmCandidates = [](TQoMemorySession&, const TQOServiceClassArray& classes) {
            std::vector<std::shared_ptr<IHsmDeviceService>> services;
            if (!classes.empty()) {
                services.push_back(std::make_shared<NamedHsmService>("Servizio1"));
            }
            return services;
        };
        // Carries the one service class with all four flags on, so every non-card candidate is
        // offered.
        filter_ = MakeCardReaderFilter({kHsmClass}, true, true, true, true);
    }
    // Both hooks are reset so later tests in the same process do not see this fixture's services
    // and key stores.
    ~DeviceChoiceTest() override {
        DeviceServiceLinks() = {};
        SettingLinks().CreateLocalStorages = nullptr;
    }

    SessionEnvironment environment_;
    // These references point into environment_, which is declared first and so is constructed
    // before them.
    TQoMemorySession& session_ = environment_.Session();
    test::FakeUiPort& ui_ = environment_.Ui();
    TCardReaderFilter filter_;
};

// When the caller passes a list, SelectSmartCard replaces its content with the candidates, and the
// old entry is gone. The call returns nothing and leaves cancelled false, even though ReaderName
// is set and the host handled the choice.
TEST_F(DeviceChoiceTest, TheCallersListComesBackFilledAndNothingIsChosen) {
    session_.ParamsEx().SetValue("ReaderName", "Sfoglia");
    session_.OnReaderSelection = [](TQoMemorySession&, TReaders&, int& index, bool&, bool& handled) {
        index = 0;
        handled = true;
    };
    TReaders readers(&session_);
    readers.Add().Name = "vecchio";
    bool cancelled = true;
    EXPECT_EQ(SelectSmartCard(session_, filter_, cancelled, &readers), std::nullopt);
    EXPECT_FALSE(cancelled);
    // The order is user store, HSM service, key store, then file device. Only the HSM entry is
    // flagged as HSM and hardware, and every entry carries the session.
    ASSERT_EQ(readers.Count(), 4);
    const std::pair<const char*, std::pair<bool, bool>> expected[] = {{"Certificati Windows", {false, false}},
                                                                      {"Servizio1", {true, true}},
                                                                      {"Archivio", {false, false}},
                                                                      {"Sfoglia", {false, false}}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(readers[i].Name, expected[i].first);
        EXPECT_EQ(readers[i].IsHSM, expected[i].second.first);
        EXPECT_EQ(readers[i].IsHardware, expected[i].second.second);
        EXPECT_EQ(readers[i].Session, &session_);
    }
    EXPECT_TRUE(ui_.CardReaderRequests.empty());
    const std::string log = environment_.ProgramLog();
    // The log must show the local storage flag of the filter, the expert setting's value and the
    // end marker.
    EXPECT_NE(log.find("AFilter.LocalStorage"), std::string::npos);
    EXPECT_NE(log.find("EXPERT_SKIP_PKCS11_CARD_READER=true"), std::string::npos);
    EXPECT_NE(log.find("SelectSmartCard - end"), std::string::npos);
}

TEST_F(DeviceChoiceTest, TheChainOfChoices) {
    struct HostAnswer {
        int index;
        bool cancel;
        bool handled;
    };
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> params;
        std::string lastReader;
        std::optional<HostAnswer> host;
        std::optional<SelectCardReaderAnswer> dialog; // the dialog is expected exactly when set
        const char* chosen;                           // nullptr: nothing
        bool cancelled;
        std::string lastReaderAfter;
    };
    // Confirms item 2, the key store, with the remember box unticked.
    const SelectCardReaderAnswer pickArchive{mrOk, 2, false};
    // The host callback comes first. When it handles the request, its index from 0 to 3 picks a
    // candidate, and cancel ends with nothing. An index outside 0..3 gives nothing without
    // cancelling, while handled false passes on to the dialog. ReaderName matches regardless of
    // case, and an unknown name gives nothing with no dialog. ReaderIndex counts from 1, so "2"
    // picks the HSM service.
    const Case cases[] = {
        {"host picks", {}, "", HostAnswer{1, false, true}, {}, "Servizio1", false, ""},
        {"host cancels", {}, "", HostAnswer{1, true, true}, {}, nullptr, true, ""},
        {"host cancels unhandled", {}, "", HostAnswer{1, true, false}, {}, nullptr, true, ""},
        {"host index too high", {}, "", HostAnswer{4, false, true}, {}, nullptr, false, ""},
        {"host index negative", {}, "", HostAnswer{-1, false, true}, {}, nullptr, false, ""},
        {"host leaves it", {}, "", HostAnswer{0, false, false}, pickArchive, "Archivio", false, ""},
        {"name", {{"ReaderName", "ARCHIVIO"}}, "", HostAnswer{0, false, true}, {}, "Archivio", false, ""},
        {"unknown name", {{"ReaderName", "nessuno"}}, "", {}, {}, nullptr, false, ""},
        {"index", {{"ReaderIndex", "2"}}, "", {}, {}, "Servizio1", false, ""},
        {"index too high", {{"ReaderIndex", "5"}}, "", {}, {}, nullptr, false, ""},
        {"silent", {{"LogFileName", "host.log"}}, "Sfoglia", {}, {}, "Certificati Windows", false, "Sfoglia"},
        {"silent biometric",
         {{"LogFileName", "host.log"}, {"BiometricData", "1"}},
         "",
         {},
         SelectCardReaderAnswer{mrOk, 3, false},
         "Sfoglia",
         false,
         ""},
        {"silent biometric remembered",
         {{"LogFileName", "host.log"}, {"BiometricData", "1"}},
         "sfoglia",
         {},
         {},
         "Sfoglia",
         false,
         "sfoglia"},
        {"remembered in other case", {}, "ARCHIVIO", {}, {}, "Archivio", false, "ARCHIVIO"},
        {"dialog remembers", {}, "", {}, SelectCardReaderAnswer{mrOk, 1, true}, "Servizio1", false, "Servizio1"},
        {"dialog forgets", {}, "altro", {}, pickArchive, "Archivio", false, ""},
        {"dialog cancelled", {}, "altro", {}, SelectCardReaderAnswer{mrCancel, 1, true}, nullptr, true, "altro"},
        {"dialog item out of range", {}, "", {}, SelectCardReaderAnswer{mrOk, 7, true}, nullptr, false, ""},
        {"remember box hidden",
         {},
         "@NULL",
         {},
         SelectCardReaderAnswer{mrOk, 0, false},
         "Certificati Windows",
         false,
         "@NULL"},
    };
    // Silent mode (LogFileName set) takes the first candidate without asking. With BiometricData
    // it asks unless a remembered name matches regardless of case. A remembered name that matches
    // picks its device with no dialog. A ticked remember box stores the chosen name and an
    // unticked one clears it, while cancel keeps it. An item past the end gives nothing. With
    // "@NULL" remembered, the value is left as it was.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TParamsEx& params = session_.ParamsEx();
        params.Clear();
        for (const auto& [name, value] : c.params) {
            params.SetValue(name, value);
        }
        session_.GetSettingOptions().SetGENERAL_LAST_READER(c.lastReader);
        session_.OnReaderSelection = nullptr;
        if (c.host) {
            session_.OnReaderSelection = [&c](TQoMemorySession&, TReaders& readers, int& index, bool& cancel,
                                              bool& handled) {
                EXPECT_EQ(readers.Count(), 4);
                index = c.host->index;
                cancel = c.host->cancel;
                handled = c.host->handled;
            };
        }
        const std::size_t dialogsBefore = ui_.CardReaderRequests.size();
        if (c.dialog) {
            ui_.AnswerSelectCardReader(*c.dialog);
        }
        // cancelled starts at the opposite of the expected value, so the call has to set it.
        bool cancelled = !c.cancelled;
        const std::optional<TSmartCard> chosen = SelectSmartCard(session_, filter_, cancelled);
        EXPECT_EQ(chosen.has_value(), c.chosen != nullptr);
        if (chosen && c.chosen) {
            EXPECT_EQ(chosen->Name, c.chosen);
        }
        EXPECT_EQ(cancelled, c.cancelled);
        // Counted as growth of the request list, because the fixture's UI port keeps its requests
        // across cases.
        EXPECT_EQ(ui_.CardReaderRequests.size() - dialogsBefore, c.dialog ? 1u : 0u);
        EXPECT_EQ(session_.GetSettingOptions().GetGENERAL_LAST_READER(), c.lastReaderAfter);
    }
    const std::string log = environment_.ProgramLog();
    // The host's index 4 and the ReaderIndex "5" both give index 4, since ReaderIndex is made
    // zero-based before the range check.
    EXPECT_NE(log.find("SelectSmartCard: the host's reader index 4 is outside the 4 candidates"), std::string::npos);
    EXPECT_NE(log.find("SelectSmartCard: ReaderIndex 4 is outside the 4 candidates"), std::string::npos);
}

// The remembered lower-case name reaches the host as index 3, the file device's place. A handled
// call that leaves the index unchanged picks that device.
TEST_F(DeviceChoiceTest, TheHostSeesTheRememberedDeviceAsItsStartingIndex) {
    session_.GetSettingOptions().SetGENERAL_LAST_READER("sfoglia");
    int given = -5;
    session_.OnReaderSelection = [&](TQoMemorySession&, TReaders&, int& index, bool&, bool& handled) {
        given = index;
        handled = true;
    };
    bool cancelled = false;
    EXPECT_EQ(SelectSmartCard(session_, filter_, cancelled)->Name, "Sfoglia");
    EXPECT_EQ(given, 3);
}

// An empty dialog answer counts as cancel. The expected image indexes are 5 for the user store, 2
// for the HSM, 3 for the key store and 4 for the file device. With nothing remembered, the first
// item is preselected and the remember box is shown unticked.
TEST_F(DeviceChoiceTest, TheDialogOffersEveryCandidateWithItsImage) {
    ui_.AnswerSelectCardReader(std::nullopt);
    bool cancelled = false;
    EXPECT_EQ(SelectSmartCard(session_, filter_, cancelled), std::nullopt);
    EXPECT_TRUE(cancelled);
    ASSERT_EQ(ui_.CardReaderRequests.size(), 1u);
    const SelectCardReaderRequest& request = ui_.CardReaderRequests[0];
    std::vector<std::pair<std::string, int>> items;
    for (const CardReaderItem& item : request.Items) {
        items.emplace_back(item.Name, item.ImageIndex);
    }
    EXPECT_EQ(items, (std::vector<std::pair<std::string, int>>{
                         {"Certificati Windows", 5}, {"Servizio1", 2}, {"Archivio", 3}, {"Sfoglia", 4}}));
    EXPECT_EQ(request.ItemIndex, 0);
    EXPECT_TRUE(request.RememberVisible);
    EXPECT_FALSE(request.RememberTicked);
    EXPECT_EQ(request.Caption, "Dispositivo contenente i certificati");
    EXPECT_EQ(request.Prompt,
              "Selezionare il dispositivo contenente i certificati (lettore smart card, hsm, hard disk)");
}

// Read from the cases, the second argument admits smart cards, the third local key stores, and the
// fourth HSM services together with the file device. The fifth admits the user's store, but only
// while WinCertStorageActive is true.
TEST_F(DeviceChoiceTest, TheFilterDecidesWhatIsOffered) {
    struct Case {
        TCardReaderFilter filter;
        bool winStorageActive;
        std::vector<std::string> names;
    } cases[] = {
        {MakeCardReaderFilter({}, true, false, false, false), true, {}},
        {MakeCardReaderFilter({}, true, false, false, true), false, {}},
        {MakeCardReaderFilter({}, true, false, false, true), true, {"Certificati Windows"}},
        {MakeCardReaderFilter({kHsmClass}, false, false, true, false), true, {"Servizio1", "Sfoglia"}},
        {MakeCardReaderFilter({}, false, true, false, false), true, {"Archivio"}},
    };
    for (const Case& c : cases) {
        // The setting stays in the session, so each case writes the value it needs.
        session_.GetSettingOptions().WriteBool("Expert", "WinCertStorageActive", c.winStorageActive);
        TReaders readers(&session_);
        bool cancelled = false;
        SelectSmartCard(session_, c.filter, cancelled, &readers);
        std::vector<std::string> names;
        for (int i = 0; i < readers.Count(); ++i) {
            names.push_back(readers[i].Name);
        }
        EXPECT_EQ(names, c.names);
    }
    // IsCardReaderFilterServicesEmpty looks only at the class list, whatever the flags.
    EXPECT_TRUE(IsCardReaderFilterServicesEmpty(MakeCardReaderFilter({}, true, true, true, true)));
    EXPECT_FALSE(IsCardReaderFilterServicesEmpty(filter_));
}

// Smart card kinds alone, or no kinds at all, give the reader caption. An HSM adds "hsm" to the
// device prompt, and a key store or an unknown kind adds "hard disk".
TEST(CardReaderDialogTest, CaptionAndPromptFollowTheKindsOffered) {
    SessionEnvironment environment;
    struct Case {
        std::vector<TSmartCardType> kinds;
        const char* caption;
        const char* prompt;
    } cases[] = {
        {{scIncard, scBit4Id}, "Lettore smart card", "Selezionare il lettore smart card :"},
        {{}, "Lettore smart card", "Selezionare il lettore smart card :"},
        {{scIncard, scHSM},
         "Dispositivo contenente i certificati",
         "Selezionare il dispositivo contenente i certificati (lettore smart card, hsm)"},
        {{scLocalStorage},
         "Dispositivo contenente i certificati",
         "Selezionare il dispositivo contenente i certificati (lettore smart card, hard disk)"},
        {{scUnknown},
         "Dispositivo contenente i certificati",
         "Selezionare il dispositivo contenente i certificati (lettore smart card, hard disk)"},
    };
    for (const Case& c : cases) {
        auto dialog = TCardReaderDialog::CreateWithSession(environment.Session());
        for (TSmartCardType kind : c.kinds) {
            dialog->Candidates.push_back(TSmartCard::CreateFromType(kind));
        }
        std::string caption;
        std::string prompt;
        dialog->CaptionAndPrompt(caption, prompt);
        EXPECT_EQ(caption, c.caption);
        EXPECT_EQ(prompt, c.prompt);
    }
    // scIncard and scUnknown share image 0.
    EXPECT_EQ(GetDeviceImageIndex(scIncard), 0);
    EXPECT_EQ(GetDeviceImageIndex(scUnknown), 0);
}

// SetUiPort returns the previous port, which is put back so later tests keep their UI. With no
// port, ShowModal answers mrCancel and logs the fact.
TEST(CardReaderDialogTest, WithoutAPortTheDialogAnswersCancelAndLogs) {
    SessionEnvironment environment;
    const IUiPort* previous = SetUiPort(nullptr);
    auto dialog = TCardReaderDialog::CreateWithSession(environment.Session());
    EXPECT_EQ(dialog->ShowModal(false).ModalResult, mrCancel);
    SetUiPort(const_cast<IUiPort*>(previous));
    EXPECT_NE(environment.ProgramLog().find("SelectCardReader: no user interface"), std::string::npos);
}

TEST(PcscServiceTest, WithoutTheServiceTheEnumerationLogsAndOffersNothing) {
    // Before the first smart-card call of this process: the client library reads the socket's name once.
    ::setenv("PCSCLITE_CSOCK_NAME", "/nonexistent/qoca/pcscd.comm", 1);
    // With no PC/SC service reachable, the call offers nothing, does not cancel, and logs the
    // PC/SC error code and the end of the reader enumeration.
    SessionEnvironment environment;
    bool cancelled = true;
    EXPECT_EQ(SelectSmartCard(environment.Session(), MakeCardReaderFilter({}, true, false, false, false), cancelled),
              std::nullopt);
    EXPECT_FALSE(cancelled);
    const std::string log = environment.ProgramLog();
    EXPECT_NE(log.find("Errore PCSC : esInit n. 2148532253"), std::string::npos) << log;
    EXPECT_NE(log.find("TformCardReader.CreatePCSC - end"), std::string::npos);
    // A card with no PKCS#11 session has an empty device code.
    EXPECT_EQ(GetDeviceCode(nullptr, TSmartCard::CreateFromType(scOberthur)), "");
}

// Token slots of a middleware, on SoftHSM behind the test shim, linked into the program folder as the table's
// library.
class MiddlewareTest : public testing::Test {
protected:
    // The program path places the library search in the test's program folder. The shim is linked
    // there under the library name the table gives the Incard kind, which Expert.CardReader
    // selects. Two tokens are made, and the shim gives the second one's slot a description of its
    // own.
    MiddlewareTest() {
        platform::SetProgramFilePathForTesting(environment_.Settings().ProgramFolder() + "qoca");
        softHsm_.InitToken("Primo", "87654321", "12345678");
        softHsm_.InitToken("Secondo", "87654321", "12345678");
        shim_.Set("slot_description.Secondo", "Lettore Secondo");
        std::filesystem::create_symlink(test::P11Shim::ModulePath(),
                                        environment_.Settings().ProgramFolder() + "libinp11lib.so");
        session_.GetSettingOptions().WriteString("Expert", "CardReader", "crPKCS11_INCARD");
    }
    // Clears the program path so later tests see the real one.
    ~MiddlewareTest() override { platform::SetProgramFilePathForTesting(""); }

    SessionEnvironment environment_;
    TQoMemorySession& session_ = environment_.Session();
    test::SoftHsm softHsm_;
    // Declared after softHsm_, so the shim is built over an existing SoftHSM.
    test::P11Shim shim_{test::SoftHsm::ModulePath()};
};

TEST_F(MiddlewareTest, EveryTokenIsACandidateOfTheConfiguredKind) {
    TReaders readers(&session_);
    bool cancelled = false;
    SelectSmartCard(session_, MakeCardReaderFilter({}, true, false, false, false), cancelled, &readers);
    // SoftHSM keeps one uninitialised slot after its tokens, which makes three candidates.
    ASSERT_EQ(readers.Count(), 3) << "two tokens and the free slot";
    int renamed = -1;
    for (int i = 0; i < readers.Count(); ++i) {
        EXPECT_FALSE(readers[i].Name.empty());
        // PKCS#11 text fields are blank-padded, so names must come back trimmed.
        EXPECT_NE(readers[i].Name.back(), ' ') << "trimmed";
        EXPECT_TRUE(readers[i].IsHardware);
        renamed = readers[i].Name == "Lettore Secondo" ? i : renamed;
    }
    ASSERT_GE(renamed, 0);
    EXPECT_EQ(Pkcs11ModuleRegistry::LoadedCount(), 0) << "the module is loaded only for the enumeration";
    const std::string log = environment_.ProgramLog();
    EXPECT_NE(log.find("LDllName=" + environment_.Settings().ProgramFolder() + "libinp11lib.so"), std::string::npos)
        << log;

    // The dialog answer uses the index found above, because the test does not fix the order of the
    // slots.
    environment_.Ui().AnswerSelectCardReader(SelectCardReaderAnswer{mrOk, renamed, false});
    const std::optional<TSmartCard> chosen =
        SelectSmartCard(session_, MakeCardReaderFilter({}, true, false, false, false), cancelled);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->Name, "Lettore Secondo");
    // The chosen token carries the ATR of the configured kind rather than one read from a card.
    EXPECT_EQ(chosen->ATR, GetSmartCardTypeAtr(scIncard));
    EXPECT_EQ(environment_.Ui().CardReaderRequests.at(0).Prompt, "Selezionare il lettore smart card :");

    TReaders none(&session_);
    SelectSmartCard(session_, MakeCardReaderFilter({}, false, false, false, false), cancelled, &none);
    EXPECT_EQ(none.Count(), 0) << "enumerated, but no smart cards wanted";
}

TEST_F(MiddlewareTest, SlotsAreFoundByNameAndListedWithTheirIndex) {
    auto module = Pkcs11ModuleRegistry::Acquire(environment_.Settings().ProgramFolder() + "libinp11lib.so");
    // The list starts with one stale entry. The count of 3, and Index 2 on slots[2], show that the
    // result lists the slots in order from the start.
    std::vector<TSlotInfo> slots{TSlotInfo{}};
    EXPECT_EQ(ListTokenSlots(*module, slots), 3);
    EXPECT_EQ(slots[2].Index, 2);
    // The lookup ignores case but needs the whole description, so a bare prefix finds nothing.
    const std::optional<TSlotInfo> found = FindSlotByName(*module, "lettore SECONDO");
    ASSERT_TRUE(found);
    EXPECT_EQ(slots.at(static_cast<std::size_t>(found->Index)).Slot.Description, "Lettore Secondo");
    EXPECT_EQ(found->Slot.Description, "Lettore Secondo");
    EXPECT_EQ(FindSlotByName(*module, "Lettore"), std::nullopt);

    // Once the shim makes the token query fail, no slot counts as holding a token and the count
    // drops to 0.
    shim_.Set("fault.C_GetTokenInfo", "E0");
    EXPECT_EQ(ListTokenSlots(*module, slots), 0) << "slots without tokens";
}

// A failing C_Initialize surfaces from SelectSmartCard as Pkcs11Error, and the end marker is
// logged anyway.
TEST_F(MiddlewareTest, AModuleThatFailsRaisesFromTheSelection) {
    shim_.Set("fault.C_Initialize", "6");
    bool cancelled = false;
    EXPECT_THROW(SelectSmartCard(session_, MakeCardReaderFilter({}, true, false, false, false), cancelled),
                 Pkcs11Error);
    const std::string log = environment_.ProgramLog();
    EXPECT_NE(log.find("SelectSmartCard - end"), std::string::npos) << "logged also when the enumeration raises";
}

// With no setting, the table's library is found in the program folder. A kind whose library is
// found nowhere comes back with the bare table name. Expert.DllPKCS11 overrides the table, and the
// host's OnPKCS11LibraryRequest then gets the ATR and may edit the name in place. The log shows
// the final name.
TEST_F(MiddlewareTest, TheLibraryChoiceChain) {
    const TSmartCard incard = TSmartCard::CreateFromType(scIncard);
    const std::string programFolder = environment_.Settings().ProgramFolder();
    EXPECT_EQ(ChoosePKCS11Library(session_, incard, nullptr), programFolder + "libinp11lib.so");
    EXPECT_EQ(ChoosePKCS11Library(session_, TSmartCard::CreateFromType(scGemalto), nullptr), "gclib.dll")
        << "found nowhere: as the table names it";

    session_.GetSettingOptions().WriteString("Expert", "DllPKCS11", "/opt/other/libp11.so");
    EXPECT_EQ(ChoosePKCS11Library(session_, incard, nullptr), "/opt/other/libp11.so");

    std::string atrSeen;
    session_.OnPKCS11LibraryRequest = [&](TQOStorage* storage, const std::string& atr, std::string& library) {
        EXPECT_EQ(storage, nullptr);
        atrSeen = atr;
        library += ".host";
    };
    EXPECT_EQ(ChoosePKCS11Library(session_, incard, nullptr), "/opt/other/libp11.so.host");
    EXPECT_EQ(atrSeen, incard.ATR);
    EXPECT_NE(environment_.ProgramLog().find("LDllName=/opt/other/libp11.so.host"), std::string::npos);
}

TEST_F(MiddlewareTest, TheDeviceCodeOfATokenIsItsSerial) {
    shim_.Set("serial.Primo", "A1B2");
    auto module = Pkcs11ModuleRegistry::Acquire(environment_.Settings().ProgramFolder() + "libinp11lib.so");
    CK_SLOT_ID primo = 0;
    // SlotList(true) lists the slots that hold a token, and the loop keeps the one labelled
    // "Primo".
    for (CK_SLOT_ID slot : module->SlotList(true)) {
        primo = module->TokenInfo(slot).Label == "Primo" ? slot : primo;
    }
    const Pkcs11Session session(module, primo, false);
    // A token's device code is the serial the shim reports for it, and it is empty without a
    // session.
    EXPECT_EQ(GetDeviceCode(&session, TSmartCard::CreateFromType(scIncard)), "A1B2");
    EXPECT_EQ(GetDeviceCode(nullptr, TSmartCard::CreateFromType(scIncard)), "");
}

// A setting value that names no reader kind falls back to PC/SC. The fallback is logged, and the
// PC/SC enumeration then begins.
TEST(CardReaderSettingTest, ANameThatIsNoReaderKindCountsAsPcsc) {
    ::setenv("PCSCLITE_CSOCK_NAME", "/nonexistent/qoca/pcscd.comm", 1);
    SessionEnvironment environment;
    environment.Session().GetSettingOptions().WriteString("Expert", "CardReader", "crNONE");
    bool cancelled = false;
    SelectSmartCard(environment.Session(), MakeCardReaderFilter({}, true, false, false, false), cancelled);
    const std::string log = environment.ProgramLog();
    EXPECT_NE(log.find("Expert.CardReader names no reader kind: crPCSC_WIN is used"), std::string::npos);
    EXPECT_NE(log.find("TformCardReader.CreatePCSC - begin"), std::string::npos);
}

} // namespace
} // namespace qo
