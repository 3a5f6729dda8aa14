/*
 * Exercises TQoMemorySession, whose companions (parameters, data module, terminal-server bridge,
 * memory, settings) are made on first use through factory hooks and freed in a set order along
 * with the session. Children made with CreateWithParent get companions and certificate slots of
 * their own, do not keep their parent alive, and look up host events and the current form exactly
 * one level up. Probe classes write into one shared journal, and the tests compare its order. The
 * fixture clears the journal and installs the probe factories before each test, then resets every
 * hook after it. Plain tests cover the owner window, bitmap resizing and TSessionOrTemporary.
 */
#include "core/session/session.h"

#include "common/qo_exception.h"
#include "common/x509_certificate.h"
#include "core/session/params.h"
#include "core/session/qo_memory.h"
#include "core/session/readers.h"
#include "core/session/session_bitmap.h"
#include "core/session/signature_stroke.h"
#include "core/settings/setting_options.h"
#include "support/file_fixtures.h"
#include "support/settings_fixture.h"
#include "support/test_pki.h"

#include "support/stub_data_module.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qo {
namespace {

// Records what happens to the companions, in order.
std::vector<std::string>& Journal() {
    // A function-local static, so one journal is shared by every probe and outlives them all;
    // SetUp clears it, so each test compares only its own entries.
    static std::vector<std::string> journal;
    return journal;
}

class ProbeDataModule : public test::StubDataModule {
public:
    // Keeps the owning session so that the destructor can still read its parameters; the entry
    // marks the moment the session first asked its factory for a data module.
    explicit ProbeDataModule(TQoMemorySession& session) : session_(session) { Journal().push_back("dm created"); }
    // The probe value in the entry shows whether the session's parameters were already gone: the
    // first test expects "alive", and a temporary session where nothing was set expects an empty
    // value.
    ~ProbeDataModule() override {
        // The parameters must still be the session's own while the data module goes.
        Journal().push_back("dm freed, probe=" + session_.ParamsEx().Value("Probe"));
    }
    // No device session is needed by any test, so null is returned.
    const IOpenDeviceSession* GetDeviceSession() const override { return nullptr; }
    // Lets LanguageChangeReachesTheDataModule see that a language change reached the data module.
    void ApplyLanguage() override { Journal().push_back("dm language"); }

private:
    // Not owned: the session owns this probe and destroys it on reset, and the destructor relies
    // on the session still being reachable then.
    TQoMemorySession& session_;
};

// Records creation with the program id that the session hands its terminal-server factory, and its
// destruction; the constraint calls do nothing.
class ProbeBridge : public ITerminalServerBridge {
public:
    explicit ProbeBridge(const std::string& progId) { Journal().push_back("bridge created for " + progId); }
    ~ProbeBridge() override { Journal().push_back("bridge freed"); }
    void PrimaryMonitorConstraints(const std::string&) override {}
    void RemoveConstraints(const std::string&) override {}
    void RestoreCursorPosition(const std::string&) override {}
};

// Stands in for a form or window held by a session; it records every modal result it is given, so
// tests can see whether and how it was cancelled.
class ProbeForm : public ISessionForm {
public:
    void SetModalResult(int modalResult) override { results.push_back(modalResult); }
    // Results in the order they arrived; an empty vector means the form was never touched.
    std::vector<int> results;
};

class SessionTest : public testing::Test {
protected:
    // The factories are global hooks set through free functions, so each test must install them
    // afresh; the journal is cleared first so that nothing from an earlier test is compared.
    void SetUp() override {
        Journal().clear();
        SetDataModuleFactory([](TQoMemorySession& session) { return std::make_unique<ProbeDataModule>(session); });
        SetTerminalServerFactory(
            [](TQoMemorySession&, const std::string& progId) { return std::make_unique<ProbeBridge>(progId); });
    }
    // Every hook is reset, including the canvas fitter that only one test installs, so a factory
    // never leaks into a later test.
    void TearDown() override {
        SetDataModuleFactory(nullptr);
        SetTerminalServerFactory(nullptr);
        SetCanvasAreaFitter(nullptr);
    }
};

// Pins lazy creation and teardown order: Create makes nothing, each getter makes its companion
// once and returns the same object afterwards, and reset frees the data module while the
// parameters still hold their value, then the bridge.
TEST_F(SessionTest, CreatesCompanionsOnceAndFreesThemInOrder) {
    auto session = TQoMemorySession::Create();
    // ParamsEx and GetMemory write no journal entries, so only the data module and the bridge can
    // appear here.
    EXPECT_TRUE(Journal().empty()) << "nothing is created before first use";

    // The value is set before the data module exists, so its later appearance in the destructor's
    // entry proves the parameters outlived the data module.
    session->ParamsEx().SetValue("Probe", "alive");
    EXPECT_EQ(&session->ParamsEx(), &session->ParamsEx());
    EXPECT_EQ(&session->GetDM(), &session->GetDM());
    EXPECT_EQ(&session->TerminalServer(), &session->TerminalServer());
    EXPECT_EQ(&session->GetMemory(), &session->GetMemory());
    // The memory companion points back at the session that owns it.
    EXPECT_EQ(&session->GetMemory().Session(), session.get());

    // The expected sequence: data module created, bridge created with its program id, data module
    // freed while the probe parameter still reads "alive", bridge freed last.
    session.reset();
    EXPECT_EQ(Journal(), (std::vector<std::string>{"dm created", "bridge created for qots.qotcore",
                                                   "dm freed, probe=alive", "bridge freed"}));
}

// Checks that the settings object outlives the data module: the probe's destructor reads the
// settings handler, and if the settings were freed and made anew on demand, the handler would be
// empty and settingsAlive false.
TEST_F(SessionTest, SettingsGoAfterDataModuleAndParameters) {
    test::SettingsEnvironment environment;
    auto session = TQoMemorySession::Create();
    bool settingsAlive = false;
    // The factory is swapped after Create but before GetDM, which works because the factory is
    // consulted on the first GetDM, not when the session is created.
    SetDataModuleFactory([&settingsAlive](TQoMemorySession& owner) {
        struct SettingsProbe : ProbeDataModule {
            // Chains to ProbeDataModule so the journal entries are kept, and holds the owner and a
            // reference to the flag that the test reads after the session is gone.
            SettingsProbe(TQoMemorySession& owner, bool& alive)
                : ProbeDataModule(owner), owner_(owner), alive_(alive) {}
            // A settings object made anew would have no handler.
            ~SettingsProbe() override { alive_ = static_cast<bool>(owner_.GetSettingOptions().OnChange); }
            TQoMemorySession& owner_;
            bool& alive_;
        };
        return std::make_unique<SettingsProbe>(owner, settingsAlive);
    });
    // The settings are made before the data module, so the order of freeing cannot simply follow
    // the order of creation.
    TSettingOptions& settings = session->GetSettingOptions();
    EXPECT_EQ(&settings, &session->GetSettingOptions());
    // The handler does nothing; only whether it is set is checked later.
    settings.OnChange = [](TSettingOptions&) {
    };
    // Forces the data module to exist so its destructor runs during reset.
    session->GetDM();
    session.reset();
    // True only if the original settings, with their handler, were still in place while the data
    // module was destroyed.
    EXPECT_TRUE(settingsAlive);
}

// A language change on the session's settings makes the data module if needed and calls its
// ApplyLanguage; without a data-module factory the same change must not throw, although GetDM
// alone would.
TEST_F(SessionTest, LanguageChangeReachesTheDataModule) {
    test::SettingsEnvironment environment;
    auto session = TQoMemorySession::Create();
    session->GetSettingOptions().SetGENERAL_LANGUAGE(ltEnglish);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"dm created", "dm language"}));

    SetDataModuleFactory(nullptr);
    auto withoutDataModule = TQoMemorySession::Create();
    // GetDM throws without a factory (see CompanionWithoutFactoryIsAnError), so the language path
    // must cope with having no data module.
    EXPECT_NO_THROW(withoutDataModule->GetSettingOptions().SetGENERAL_LANGUAGE(ltGerman));
}

// One store-choice case: whether the program folder is removable, whether a program ini exists,
// whether the NoShareSetting registry flag is set, and the store kind and ini file name expected.
struct StoreCase {
    const char* name;
    bool removable;
    bool programIni;
    bool noShareSetting;
    TStoreKind kind;
    // File name under the program folder; an empty name means the chosen store has no ini file, so
    // the path must be empty.
    const char* ini;
};

class SessionStoreTest : public testing::TestWithParam<StoreCase> {};

// The store that a session's settings use, chosen when the session first asks for them.
TEST_P(SessionStoreTest, ChosenOnFirstUse) {
    const StoreCase& c = GetParam();
    test::SettingsEnvironment environment;
    // The environment is prepared before the session exists, because the store is chosen only when
    // the settings are first requested.
    environment.SetProgramFolderRemovable(c.removable);
    if (c.programIni) {
        // The file only needs to exist; one empty section is enough.
        test::WriteFileBytes(environment.ProgramFolder() + "qoca_setting.ini", "[General]\n");
    }
    if (c.noShareSetting) {
        // The flag goes under the current user's product key.
        TSettingOptions::WriteRegistryBool(platform::RegistryRoot::CurrentUser, kProductKeyPath, "qoca",
                                           "NoShareSetting", true);
    }
    auto session = TQoMemorySession::Create();
    const TSettingOptions& settings = session->GetSettingOptions();
    EXPECT_EQ(settings.StoreKind(), c.kind);
    // The expected path is the program folder plus the case's file name, or empty when no file
    // name is given.
    EXPECT_EQ(settings.IniPath(), *c.ini ? environment.ProgramFolder() + c.ini : "");
    // The settings point back at the session that made them.
    EXPECT_EQ(settings.Session(), session.get());

    // A child chooses for itself and has settings of its own.
    auto child = TQoMemorySession::CreateWithParent(session);
    // The child's settings are a separate object, yet in the same environment they reach the same
    // store kind.
    EXPECT_NE(&child->GetSettingOptions(), &settings);
    EXPECT_EQ(child->GetSettingOptions().StoreKind(), c.kind);
}

// Cases in order of precedence: a removable folder wins over both the program ini and the flag and
// uses qosign.ini; otherwise the program ini; otherwise the flag selects the program registry;
// otherwise the shared registry. The last argument names each instance after its name field.
INSTANTIATE_TEST_SUITE_P(Cases, SessionStoreTest,
                         testing::Values(StoreCase{"RemovableDriveEvenWithTheProgramIni", true, true, true, skIniFile,
                                                   "qosign.ini"},
                                         StoreCase{"ProgramIni", false, true, true, skIniFile, "qoca_setting.ini"},
                                         StoreCase{"NoShareSetting", false, false, true, skProgramRegistry, ""},
                                         StoreCase{"SharedKey", false, false, false, skSharedRegistry, ""}),
                         [](const auto& info) { return info.param.name; });

// Two certificate slots, the signer and the PDF signer, start empty and are set, cleared and
// copied into children independently of each other.
TEST_F(SessionTest, CertificateSlots) {
    test::TestPki pki;
    test::TestIdentity identity = pki.Issue({});
    // X509_dup gives the certificate its own handle apart from the identity's, and the private key
    // is moved in, so the certificate carries both.
    const TX509Certificate signer(X509Ptr(X509_dup(identity.certificate.get())), std::move(identity.key));
    auto session = TQoMemorySession::Create();

    EXPECT_FALSE(session->BiometricDataSignerCertExists());
    EXPECT_TRUE(session->GetBiometricDataSignerCert().IsEmpty()) << "an empty certificate on first use";
    // Asking for the empty certificate does not fill the slot.
    EXPECT_FALSE(session->BiometricDataSignerCertExists());

    session->SetBiometricDataSignerCert(&signer);
    EXPECT_TRUE(session->BiometricDataSignerCertExists());
    // The slot keeps the private key together with the certificate.
    EXPECT_TRUE(session->GetBiometricDataSignerCert().PrivateKeyExists());
    // X509_cmp compares certificate contents, so this checks the same certificate is held without
    // assuming which object holds it.
    EXPECT_EQ(X509_cmp(session->GetBiometricDataSignerCert().Handle(), signer.Handle()), 0);
    EXPECT_FALSE(session->BiometricDataPdfSignerCertExists()) << "the other slot stays empty";

    // A child starts with copies of its parent's slots; they are its own afterwards.
    auto child = TQoMemorySession::CreateWithParent(session);
    // The child starts with what its parent held at creation time: the signer slot filled, the PDF
    // slot empty.
    EXPECT_TRUE(child->BiometricDataSignerCertExists());
    EXPECT_FALSE(child->BiometricDataPdfSignerCertExists());
    // The child's slot is a different object from the parent's.
    EXPECT_NE(&child->GetBiometricDataSignerCert(), &session->GetBiometricDataSignerCert());

    const TX509Certificate empty;
    // Setting an empty certificate clears a slot just as nullptr does.
    session->SetBiometricDataSignerCert(&empty);
    EXPECT_FALSE(session->BiometricDataSignerCertExists());
    // Clearing the parent leaves the child's slot untouched.
    EXPECT_TRUE(child->BiometricDataSignerCertExists());
    child->SetBiometricDataSignerCert(nullptr);
    EXPECT_FALSE(child->BiometricDataSignerCertExists());

    session->SetBiometricDataPdfSignerCert(&signer);
    EXPECT_TRUE(session->BiometricDataPdfSignerCertExists());
    // A child made after the PDF slot was filled starts with it filled; that child is freed again
    // at the end of the statement.
    EXPECT_TRUE(TQoMemorySession::CreateWithParent(session)->BiometricDataPdfSignerCertExists());
}

TEST_F(SessionTest, ChildHasCompanionsOfItsOwn) {
    auto parent = TQoMemorySession::Create();
    auto child = TQoMemorySession::CreateWithParent(parent);
    // The parameter is set on the parent only; the child must not see it.
    parent->ParamsEx().SetValue("Probe", "parent");

    EXPECT_TRUE(child->IsChild());
    EXPECT_FALSE(parent->IsChild());
    EXPECT_EQ(child->Parent(), parent);
    EXPECT_NE(&child->ParamsEx(), &parent->ParamsEx());
    EXPECT_NE(&child->GetDM(), &parent->GetDM());
    EXPECT_NE(&child->GetMemory(), &parent->GetMemory());
    // An empty value shows the child's parameters are neither shared with nor copied from the
    // parent.
    EXPECT_EQ(child->ParamsEx().Value("Probe"), "");
    // A null parent gives an ordinary root session.
    EXPECT_FALSE(TQoMemorySession::CreateWithParent(nullptr)->IsChild());
}

// A missing factory raises QOException instead of yielding a null companion.
TEST_F(SessionTest, CompanionWithoutFactoryIsAnError) {
    SetDataModuleFactory(nullptr);
    SetTerminalServerFactory(nullptr);
    auto session = TQoMemorySession::Create();
    EXPECT_THROW(session->GetDM(), QOException);
    EXPECT_THROW(session->TerminalServer(), QOException);
}

// Each host event as the getters give it: a child answers its parent's own value, exactly one level up.
TEST_F(SessionTest, EventLookUpGoesExactlyOneLevelUp) {
    auto root = TQoMemorySession::Create();
    auto child = TQoMemorySession::CreateWithParent(root);
    auto grandchild = TQoMemorySession::CreateWithParent(child);

    std::vector<std::string> calls;
    // Sets all six host events on one session; each handler captures the session's name by value,
    // so a call reports whose handler ran.
    auto install = [&calls](TQoMemorySession& session, const std::string& name) {
        session.OnStroke = [&calls, name](TQoMemorySession&, const TSignatureStroke&) {
            calls.push_back(name);
        };
        session.OnBitmaps = [&calls, name](TQoMemorySession&, const TSessionBitmap&) {
            calls.push_back(name);
        };
        session.OnPasswordRequest = [&calls, name](TQoMemorySession&, std::string&, bool, bool&, bool&) {
            calls.push_back(name);
        };
        session.OnCredentialsRequest = [&calls, name](TQoMemorySession&, std::string&, std::string&, std::string&,
                                                      bool&, bool&) {
            calls.push_back(name);
        };
        session.OnReaderSelection = [&calls, name](TQoMemorySession&, TReaders&, int&, bool&, bool&) {
            calls.push_back(name);
        };
        session.OnPKCS11LibraryRequest = [&calls, name](TQOStorage*, const std::string&, std::string&) {
            calls.push_back(name);
        };
    };
    // Invokes every event getter of a session; an empty event records "-".
    auto callAll = [&calls](TQoMemorySession& session) {
        // The result is rebuilt on each call: one entry per event, either the name of the session
        // whose handler ran or "-" when the getter gave an empty event.
        calls.clear();
        std::string text;
        bool a = false, b = false;
        int index = 0;
        // TReaders is built for the session under test, as the reader-selection event expects one.
        TReaders readers(&session);
        auto record = [&calls](bool set) {
            if (!set) {
                calls.push_back("-");
            }
        };
        auto stroke = session.GetStrokeEvent();
        record(static_cast<bool>(stroke));
        if (stroke) {
            stroke(session, TSignatureStroke{});
        }
        auto bitmaps = session.GetBitmapsEvent();
        record(static_cast<bool>(bitmaps));
        if (bitmaps) {
            bitmaps(session, TSessionBitmap{});
        }
        auto password = session.GetOnPasswordRequest();
        record(static_cast<bool>(password));
        if (password) {
            password(session, text, false, a, b);
        }
        auto credentials = session.GetOnCredentialsRequest();
        record(static_cast<bool>(credentials));
        if (credentials) {
            credentials(session, text, text, text, a, b);
        }
        auto readerSelection = session.GetOnReaderSelection();
        record(static_cast<bool>(readerSelection));
        if (readerSelection) {
            readerSelection(session, readers, index, a, b);
        }
        auto library = session.GetOnPKCS11LibraryRequest();
        record(static_cast<bool>(library));
        if (library) {
            library(nullptr, text, text);
        }
        return calls;
    };

    install(*root, "root");
    const std::vector<std::string> none(6, "-");
    const std::vector<std::string> fromRoot(6, "root");
    // A root answers its own events.
    EXPECT_EQ(callAll(*root), fromRoot);
    // The child has none of its own and answers the root's.
    EXPECT_EQ(callAll(*child), fromRoot);
    EXPECT_EQ(callAll(*grandchild), none) << "the child's own (empty) events, not the root's";

    install(*grandchild, "grandchild");
    EXPECT_EQ(callAll(*grandchild), none) << "a child never answers its own events";
    // Once the child has handlers, the grandchild's lookup finds them one level up.
    install(*child, "child");
    EXPECT_EQ(callAll(*grandchild), std::vector<std::string>(6, "child"));
    // The child still answers its parent's events, never the ones just set on itself.
    EXPECT_EQ(callAll(*child), fromRoot);
}

// The current form follows the same one-level lookup as the events and is held weakly, so a form
// nobody else holds is never returned.
TEST_F(SessionTest, CurrentFormLookUpAndLiveness) {
    auto root = TQoMemorySession::Create();
    auto child = TQoMemorySession::CreateWithParent(root);
    auto grandchild = TQoMemorySession::CreateWithParent(child);
    auto rootForm = std::make_shared<ProbeForm>();
    auto childForm = std::make_shared<ProbeForm>();
    root->SetCurrentForm(rootForm);
    child->SetCurrentForm(childForm);

    EXPECT_EQ(root->GetCurrentForm(), rootForm);
    // The child has its own form set but answers the root's.
    EXPECT_EQ(child->GetCurrentForm(), rootForm);
    // The grandchild answers the child's form, not the root's.
    EXPECT_EQ(grandchild->GetCurrentForm(), childForm);

    // The test drops the only strong reference, closing the form.
    rootForm.reset();
    EXPECT_EQ(root->GetCurrentForm(), nullptr) << "a closed form is never used";
    // The child, asking one level up, also gets nothing once the root's form is gone.
    EXPECT_EQ(child->GetCurrentForm(), nullptr);
}

// After the parent is freed, the child keeps its child status but reaches nothing through the
// parent: no events, no form, and cancelling affects nothing.
TEST_F(SessionTest, ChildOfFreedParentAnswersNothing) {
    auto parent = TQoMemorySession::Create();
    auto child = TQoMemorySession::CreateWithParent(parent);
    auto form = std::make_shared<ProbeForm>();
    bool called = false;
    parent->OnReaderSelection = [&called](TQoMemorySession&, TReaders&, int&, bool&, bool&) {
        called = true;
    };
    parent->SetCurrentForm(form);
    // Copying the handler into the child's own slot shows that even then the child's own event is
    // not used.
    child->OnReaderSelection = parent->OnReaderSelection;

    // Freeing the parent must not be held off by the child.
    parent.reset();
    EXPECT_TRUE(child->IsChild());
    // The parent link reads null once the parent is gone.
    EXPECT_EQ(child->Parent(), nullptr);
    // The getter answers the missing parent's value, which is empty, and does not fall back to the
    // child's own handler.
    EXPECT_FALSE(child->GetOnReaderSelection());
    EXPECT_EQ(child->GetCurrentForm(), nullptr);
    // Must not reach the form, which the test keeps alive, nor invoke any event.
    child->CancelCurrentForm();
    EXPECT_TRUE(form->results.empty());
    EXPECT_FALSE(called);
}

// Cancelling closes the form found by the current-form lookup and then fires the session's own
// OnCancel, never the parent's event.
TEST_F(SessionTest, CancelCurrentForm) {
    auto root = TQoMemorySession::Create();
    auto child = TQoMemorySession::CreateWithParent(root);
    std::vector<std::string> cancels;
    root->OnCancel = [&cancels](TQoMemorySession&) {
        cancels.push_back("root");
    };

    // Neither form nor event: nothing happens.
    child->CancelCurrentForm();
    // The child has no OnCancel and the root has no form yet, so the root's event is not fired on
    // the child's behalf.
    EXPECT_TRUE(cancels.empty());

    // No form: only the session's own event.
    root->CancelCurrentForm();
    // A root without a form fires only its own event.
    EXPECT_EQ(cancels, std::vector<std::string>{"root"});

    // A child cancels its parent's form but fires its own event only.
    auto form = std::make_shared<ProbeForm>();
    // The form is set on the root, so the child reaches it one level up.
    root->SetCurrentForm(form);
    // The check inside the handler pins the order: the form already holds its result when the
    // child's event fires.
    child->OnCancel = [&cancels, &form](TQoMemorySession&) {
        EXPECT_EQ(form->results, std::vector<int>{2}) << "the form is cancelled before the event";
        cancels.push_back("child");
    };
    child->CancelCurrentForm();
    // The form received exactly one result, 2.
    EXPECT_EQ(form->results, std::vector<int>{2});
    // The root's event ran only on the earlier call; the child fired only its own.
    EXPECT_EQ(cancels, (std::vector<std::string>{"root", "child"}));
}

// Stroke and bitmap notifications reach the host events of the session's parent only when a canvas
// area is set and a fitter can fit it; the fitted size is written back into the session's
// parameters.
TEST_F(SessionTest, PenDataGoesToTheHostOnlyWhenTheCanvasFits) {
    auto parent = TQoMemorySession::Create();
    auto session = TQoMemorySession::CreateWithParent(parent);
    std::vector<int> strokes;
    std::vector<std::pair<int, int>> bitmaps;
    parent->OnStroke = [&strokes](TQoMemorySession&, const TSignatureStroke& stroke) {
        strokes.push_back(stroke.Value1);
    };
    parent->OnBitmaps = [&bitmaps](TQoMemorySession&, const TSessionBitmap& bitmap) {
        bitmaps.emplace_back(bitmap.Width, bitmap.Height);
    };
    TSignatureStroke stroke;
    stroke.Value1 = 42;
    // A 2 by 2 bitmap with four pixels, and a ready-made 5 by 6 bitmap whose 30 pixels equal 5
    // times 6.
    TSessionBitmap bitmap{2, 2, {1, 2, 3, 4}};
    TSessionBitmap fitted{5, 6, std::vector<std::uint32_t>(30)};

    // No canvas area: nothing goes out.
    session->NotifyStroke(stroke);
    // The bitmap is dropped too; the later check shows only the two bitmaps sent afterwards.
    session->NotifyBitmaps(bitmap);
    // A canvas area without the tablet model to fit it to: nothing goes out either.
    session->ParamsEx().SetBiometricDataCanvasAreaWidth(400);
    // Width and height are set, but no fitter is installed yet.
    session->ParamsEx().SetBiometricDataCanvasAreaHeight(200);
    session->NotifyStroke(stroke);
    EXPECT_TRUE(strokes.empty());

    // The fitter replaces the size with 300 by 180 and reports a change only when the width was
    // not already 300.
    SetCanvasAreaFitter([](TQoMemorySession&, int& width, int& height) {
        const bool change = width != 300;
        width = 300;
        height = 180;
        return change;
    });
    session->NotifyStroke(stroke);
    EXPECT_EQ(strokes, std::vector<int>{42});
    // The fitter's width replaced the 400 stored in the parameters.
    EXPECT_EQ(session->ParamsEx().GetBiometricDataCanvasAreaWidth(), 300);

    session->NotifyBitmaps(bitmap);
    session->NotifyBitmaps(bitmap, &fitted);
    // The plain bitmap arrives at the fitted canvas size, 300 by 180; the one passed with a fitted
    // bitmap arrives as that bitmap, 5 by 6, unchanged.
    EXPECT_EQ(bitmaps, (std::vector<std::pair<int, int>>{{300, 180}, {5, 6}}));

    // An unset canvas (a size of 0) fits but forwards nothing.
    session->ParamsEx().SetBiometricDataCanvasAreaWidth(0);
    // Even with the fitter installed, a width of 0 keeps the stroke from going out.
    session->NotifyStroke(stroke);
    session->NotifyBitmaps(bitmap);
    // The counts are those from before the width was set to 0.
    EXPECT_EQ(strokes.size(), 1u);
    EXPECT_EQ(bitmaps.size(), 2u);
}

// TSessionOrTemporary wraps a given session as it is, or for null makes a temporary root session
// that is freed when the wrapper goes.
TEST_F(SessionTest, TemporarySessionLivesForTheCall) {
    auto session = TQoMemorySession::Create();
    {
        // A given session is used through the wrapper and is not temporary.
        TSessionOrTemporary given(session.get());
        EXPECT_FALSE(given.IsTemporary());
        EXPECT_EQ(&*given, session.get());
    }
    {
        // Null makes a temporary session; it is a root, not a child.
        TSessionOrTemporary temporary(nullptr);
        EXPECT_TRUE(temporary.IsTemporary());
        EXPECT_FALSE(temporary->IsChild());
        // The temporary session uses the installed factories like any other session.
        temporary->GetDM();
        EXPECT_EQ(Journal().back(), "dm created");
    }
    EXPECT_EQ(Journal().back(), "dm freed, probe=") << "the temporary session goes at the end of the call";
}

// A plain test without the fixture: the memory companion needs no factory, and its default owner
// window is held weakly, so it reads null once the only strong reference is dropped.
TEST(SessionMemoryTest, DefaultOwnerWindowIsHeldWeakly) {
    auto session = TQoMemorySession::Create();
    auto window = std::make_shared<ProbeForm>();
    EXPECT_EQ(session->GetMemory().DefaultOwnerWindow(), nullptr);
    session->GetMemory().SetDefaultOwnerWindow(window);
    EXPECT_EQ(session->GetMemory().DefaultOwnerWindow(), window);
    window.reset();
    EXPECT_EQ(session->GetMemory().DefaultOwnerWindow(), nullptr);
}

// Each target pixel takes the source pixel it falls on: 2 by 2 widened to 4 by 2 doubles each
// column (1,1,2,2 then 3,3,4,4), 1 by 1 keeps the top-left pixel, a zero width gives no pixels,
// and an empty source fills the target with zeros.
TEST(SessionBitmapTest, ResizesByNearestPixel) {
    const TSessionBitmap bitmap{2, 2, {1, 2, 3, 4}};
    const auto larger = bitmap.Resized(4, 2);
    EXPECT_EQ(larger.Pixels, (std::vector<std::uint32_t>{1, 1, 2, 2, 3, 3, 4, 4}));
    const auto smaller = bitmap.Resized(1, 1);
    EXPECT_EQ(smaller.Pixels, std::vector<std::uint32_t>{1});
    EXPECT_TRUE(bitmap.Resized(0, 5).Pixels.empty());
    EXPECT_EQ(TSessionBitmap{}.Resized(2, 1).Pixels, (std::vector<std::uint32_t>{0, 0}));
}

} // namespace
} // namespace qo
