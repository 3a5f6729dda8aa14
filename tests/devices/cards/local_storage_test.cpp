/*
 * Tests opening local key-store files into a memory certificate store, and listing the machine's
 * store folder. Each test gets a session environment whose machine data folder is moved under the
 * environment's root. The type-1 store folder is created there, and an installation password is
 * written to the local-machine hive. The session's password hook answers from the `answers_` queue
 * and records each question. One PKI and one identity are built once for the whole suite, and
 * `WriteStore` exports that identity as PKCS#12 files under several passwords. The tests then
 * compare the questions asked, the message boxes shown, the copied keys and the logs.
 */
#include "devices/cards/local_storage.h"

#include "common/installation_values.h"
#include "common/openssl_providers.h"
#include "common/start_up_values.h"
#include "common/tagged_stream.h"
#include "core/messages/message_layer.h"
#include "core/session/params.h"
#include "devices/cards/certificate_store.h"
#include "platform/registry_hive.h"
#include "support/file_fixtures.h"
#include "support/session_environment.h"
#include "support/test_pki.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace qo {
namespace {

namespace fs = std::filesystem;
using test::ExportPkcs12;
using test::Pkcs12Protection;
using test::TestIdentity;
using test::TestPki;

// Every password is a named constant so that `ExpectNoSecretInLogs` can search the logs for each
// of them.
constexpr char kInstallationPassword[] = "Xk42pq";
constexpr char kOtherPassword[] = "other-secret-77";
constexpr char kWrongAnswer[] = "wrong-answer-99";

// Copies the bytes unchanged, so binary PKCS#12 or enciphered content can pass through the string
// parameter of `WriteFileBytes`.
std::string AsText(const TBytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

class LocalStorageTest : public testing::Test {
protected:
    // The providers are loaded before the PKI issues anything, and one identity is shared by every
    // test, so every store written holds the same certificate. Both raw pointers are freed in
    // `TearDownTestSuite`.
    static void SetUpTestSuite() {
        LoadOpenSslProviders();
        pki_ = new TestPki();
        holder_ = new TestIdentity(pki_->Issue({}));
    }
    static void TearDownTestSuite() {
        delete holder_;
        delete pki_;
    }

    void SetUp() override {
        StartUpValues values = CurrentStartUpValues();
        // `SetStartUpValues` must run before `GetLocalStorageTypeFolder`, so that the folder comes
        // from the changed machine data folder inside this test's root.
        values.MachineDataFolder = (env_.Settings().Environment().Root() / "var/lib/Quillora").string() + "/";
        SetStartUpValues(values);
        // Type 1 is the store type whose location is a bare file name inside this folder;
        // `folder_` is later joined to names with a plain `+`, as in `folder_ + "a.qoki"`.
        folder_ = GetLocalStorageTypeFolder(kLocalStorageInfo[1]);
        fs::create_directories(folder_);
        SetInstallationPassword(kInstallationPassword);
        // The hook records the retry flag and the value it was handed before replacing that value.
        // It takes answers front-first and cancels when none are left. It always sets `handled`,
        // so each question is answered by this hook.
        Session().OnPasswordRequest = [this](TQoMemorySession&, std::string& value, bool retry, bool& cancelled,
                                             bool& handled) {
            questions_.push_back(retry);
            handedIn_.push_back(value);
            if (answers_.empty()) {
                cancelled = true;
            } else {
                value = answers_.front();
                answers_.erase(answers_.begin());
            }
            handled = true;
        };
    }

    // `nullopt` deletes the value, which gives an installation with no key-store password
    // configured.
    static void SetInstallationPassword(const std::optional<std::string>& password) {
        auto hive = platform::OpenHive(platform::RegistryRoot::LocalMachine);
        if (password) {
            hive.WriteString(kInstallationKeyPath, kInstallationKeyStorePassword, *password);
        } else {
            hive.DeleteValue(kInstallationKeyPath, kInstallationKeyStorePassword);
        }
    }

    // Returns the full path, which type-2 stores take as their location.
    std::string WriteStore(const std::string& name, const std::string& password,
                           Pkcs12Protection protection = Pkcs12Protection::Modern) {
        const std::string path = folder_ + name;
        test::WriteFileBytes(path, AsText(ExportPkcs12(*holder_, password, protection)));
        return path;
    }

    TQoMemorySession& Session() { return env_.Session(); }

    // Whether a message box showed the text of the code (as an error, or as a device warning).
    bool Reported(int code) {
        return Shown(GetMessageText(&Session(), code, "")) || Shown(GetDeviceMessageText(&Session(), code));
    }
    // Compares whole texts, so a dialog only counts when its text is exactly the message.
    bool Shown(const std::string& text) {
        for (const MsgDialogRequest& dialog : env_.Ui().MsgDialogs) {
            if (dialog.Text == text) {
                return true;
            }
        }
        return false;
    }

    // Checks the program log and every line of the session's parameter log for each of the three
    // passwords.
    void ExpectNoSecretInLogs() {
        const std::string programLog = env_.ProgramLog();
        for (const char* secret : {kInstallationPassword, kOtherPassword, kWrongAnswer}) {
            EXPECT_EQ(programLog.find(secret), std::string::npos) << secret;
            for (const std::string& line : test::SessionEnvironment::ParamsLog(Session())) {
                EXPECT_EQ(line.find(secret), std::string::npos) << line;
            }
        }
    }

    static TestPki* pki_;
    static TestIdentity* holder_;
    test::SessionEnvironment env_;
    std::string folder_;
    // The hook consumes these answers from the front. When the queue runs out, the question is
    // cancelled.
    std::vector<std::string> answers_;
    // One entry for each question, holding its retry flag. The first question has `false`.
    std::vector<bool> questions_;
    // What each question handed the host as the password's value.
    std::vector<std::string> handedIn_;
};

TestPki* LocalStorageTest::pki_ = nullptr;
TestIdentity* LocalStorageTest::holder_ = nullptr;

// Only regular `.qoki` files directly in the folder are listed. The text file, the dot-file and
// the directory with the suffix are skipped. The two stores were written as b then a but come back
// as a, b, and `FindByName("A")` finds "a", so the look-up ignores letter case. `Refresh` rereads
// the folder after a file is removed.
TEST_F(LocalStorageTest, OnlyKeyStoreFilesDirectlyInTheFolderAreListedInNameOrder) {
    WriteStore("b.qoki", kInstallationPassword);
    WriteStore("a.qoki", kInstallationPassword);
    test::WriteFileBytes(folder_ + "c.txt", "x");
    test::WriteFileBytes(folder_ + ".hidden.qoki", "x");
    fs::create_directories(folder_ + "x.qoki");

    TQOLocalStorages stores;
    ASSERT_EQ(stores.Count(), 2);
    EXPECT_EQ(stores.GetItem(0).GetDisplayName(), "a");
    EXPECT_EQ(stores.GetItem(1).GetDisplayName(), "b");
    EXPECT_EQ(stores.GetItem(0).StorageType(), 1);
    EXPECT_EQ(stores.GetItem(0).GetLocation(), "a.qoki");
    EXPECT_EQ(stores.GetItem(0).GetFolder() + stores.GetItem(0).GetFileName(), folder_ + "a.qoki");
    EXPECT_EQ(stores.FindByName("A"), &stores.GetItem(0));
    EXPECT_EQ(stores.FindByName("c"), nullptr);

    fs::remove(folder_ + "b.qoki");
    stores.Refresh();
    EXPECT_EQ(stores.Count(), 1);

    // A type-2 store splits its absolute path at the last slash, keeping the slash on the folder.
    // The display name drops the extension, and the password starts as `kRequestPassword`.
    const TQOLocalStorage named("/data/keys/Mario Rossi.p12", 2);
    EXPECT_EQ(named.GetFolder(), "/data/keys/");
    EXPECT_EQ(named.GetFileName(), "Mario Rossi.p12");
    EXPECT_EQ(named.GetDisplayName(), "Mario Rossi");
    EXPECT_EQ(named.GetPassword(), std::string(kRequestPassword));
}

// A type-1 store first tries the installation password without asking. Only with ask does it then
// ask, once as a first question and then as retries, three questions at most, and it reports
// message 25 after the third wrong answer. A type-2 store has no silent try: it asks first and
// then retries three more times, four questions in all, without message 25. Without ask, no
// question is ever put. A failed open leaves `LastPassword` empty.
TEST_F(LocalStorageTest, PasswordQuestionsFollowTheFirstTryAndStopAfterThree) {
    struct Case {
        const char* name;
        std::uint8_t type;
        Pkcs12Protection protection;
        const char* filePassword;
        bool ask;
        std::vector<std::string> answers;
        bool opened;
        std::vector<bool> questions;
        bool reported; // message 25: no private key, or the password is wrong
    };
    const std::vector<Case> cases = {
        {"installation password, legacy file",
         1,
         Pkcs12Protection::Legacy,
         kInstallationPassword,
         true,
         {},
         true,
         {},
         false},
        {"installation password, without ask",
         1,
         Pkcs12Protection::Modern,
         kInstallationPassword,
         false,
         {},
         true,
         {},
         false},
        {"other password given at the second question",
         1,
         Pkcs12Protection::Modern,
         kOtherPassword,
         true,
         {kWrongAnswer, kOtherPassword},
         true,
         {false, true},
         false},
        {"three wrong answers",
         1,
         Pkcs12Protection::Modern,
         kOtherPassword,
         true,
         {kWrongAnswer, kWrongAnswer, kWrongAnswer, kWrongAnswer},
         false,
         {false, true, true},
         true},
        {"other password without ask",
         1,
         Pkcs12Protection::Modern,
         kOtherPassword,
         false,
         {kOtherPassword},
         false,
         {},
         false},
        {"named file asks first, then three more times",
         2,
         Pkcs12Protection::Legacy,
         kOtherPassword,
         true,
         {kWrongAnswer, kWrongAnswer, kWrongAnswer, kWrongAnswer, kWrongAnswer},
         false,
         {false, true, true, true},
         false},
        {"named file, cancelled", 2, Pkcs12Protection::Modern, kOtherPassword, true, {}, false, {false}, false},
    };
    // Each case overwrites the same file and resets the answers, the questions and the dialogs.
    // `handedIn_` is never cleared, so the check after the loop covers every question in every
    // case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteStore("store.qoki", c.filePassword, c.protection);
        answers_ = c.answers;
        questions_.clear();
        env_.Ui().MsgDialogs.clear();
        // Type 1 takes the bare name, resolved against the type folder. Type 2 takes the full
        // path.
        TQOLocalStorage store(c.type == 1 ? "store.qoki" : path, c.type);
        TQOMemoryCertificateStore target;

        EXPECT_EQ(store.Open(Session(), target, c.ask), c.opened);
        EXPECT_EQ(questions_, c.questions);
        ASSERT_EQ(target.Count(), c.opened ? 1u : 0u);
        if (c.opened) {
            // The certificate is copied with or without ask, but the private key only with it.
            EXPECT_EQ(target.PrivateKeyExists(0), c.ask) << "the key is copied only with ask";
            EXPECT_EQ(store.LastPassword(), c.filePassword);
        } else {
            EXPECT_EQ(store.LastPassword(), "");
        }
        EXPECT_EQ(Reported(25), c.reported);
    }
    ExpectNoSecretInLogs();
    // The installation password is tried silently, so it must never be the value shown to the host
    // when a question is asked.
    for (const std::string& value : handedIn_) {
        EXPECT_NE(value, kInstallationPassword) << "the installation's password reached the host";
    }
}

// The stores here hold a certificate without a private key. A type-2 DER file opens with no
// question. A type-1 store fails with ask and reports message 25, but opens without ask. A missing
// file fails without any message box. None of the cases asks a question.
TEST_F(LocalStorageTest, StoresWithoutAPrivateKey) {
    const std::string der = folder_ + "public.der";
    test::WriteFileBytes(der, AsText(holder_->CertificateDer()));
    test::WriteFileBytes(folder_ + "public.qoki", AsText(holder_->CertificateDer()));

    struct Case {
        const char* name;
        std::string location;
        std::uint8_t type;
        bool ask;
        bool opened;
        bool reported;
    };
    const Case cases[] = {
        {"a named DER file opens without a question", der, 2, true, true, false},
        {"a machine store without a key, with ask", "public.qoki", 1, true, false, true},
        {"a machine store without a key, without ask", "public.qoki", 1, false, true, false},
        {"a missing file", "missing.qoki", 1, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env_.Ui().MsgDialogs.clear();
        questions_.clear();
        TQOLocalStorage store(c.location, c.type);
        TQOMemoryCertificateStore target;
        EXPECT_EQ(store.Open(Session(), target, c.ask), c.opened);
        EXPECT_TRUE(questions_.empty());
        EXPECT_EQ(target.Count(), c.opened ? 1u : 0u);
        EXPECT_EQ(Reported(25), c.reported);
    }
}

// The `LocalStoragePassword` parameter is used before the host is asked. A wrong value fails the
// open with message 115 and puts no question. The second `Open` on the same object succeeds after
// the parameter changes, so the parameter is read again on each open.
TEST_F(LocalStorageTest, AParameterPasswordIsUsedOnceThenReportedAsWrong) {
    WriteStore("store.qoki", kOtherPassword);
    Session().ParamsEx().SetValue("LocalStoragePassword", kWrongAnswer);
    TQOLocalStorage store("store.qoki", 1);
    TQOMemoryCertificateStore target;

    EXPECT_FALSE(store.Open(Session(), target, true));
    EXPECT_TRUE(questions_.empty()) << "the parameter answers before the host";
    EXPECT_TRUE(Reported(115));

    Session().ParamsEx().SetValue("LocalStoragePassword", kOtherPassword);
    EXPECT_TRUE(store.Open(Session(), target, true));
    ExpectNoSecretInLogs();
}

TEST_F(LocalStorageTest, ATaggedStreamFileOpensThroughTheSameLoader) {
    // `material` is a buffer of the required size filled with one constant byte. The provider
    // hands it back both to the encryption here and to the loader.
    const TBytes material(kStreamKeyMaterialSize, 0x5a);
    SetStreamKeyMaterialProvider([material] { return std::optional<std::vector<unsigned char>>(material); });
    TBytes enciphered;
    AESEncryptStream(ExportPkcs12(*holder_, kInstallationPassword, Pkcs12Protection::Modern), enciphered, material);
    // The prefix is written ahead of the enciphered PKCS#12 bytes. `Open` must decipher them with
    // the provider's material before it parses the PKCS#12 data inside.
    test::WriteFileBytes(folder_ + "tagged.qoki", "@02@" + AsText(enciphered));

    TQOLocalStorage store("tagged.qoki", 1);
    TQOMemoryCertificateStore target;
    EXPECT_TRUE(store.Open(Session(), target, true));
    // `TestKeyPair` checks that the key and certificate copied from the deciphered store belong
    // together.
    EXPECT_TRUE(target.TestKeyPair(0));
    // The provider is global, so it is cleared here to keep it out of later tests.
    SetStreamKeyMaterialProvider({});
}

// With no installation password, the store is still listed. Without ask, the open fails at once
// with no question, and the program log gives the reason. With ask, there is no silent try, so the
// first question has retry `false` and the given password opens the store.
TEST_F(LocalStorageTest, WithoutAnInstallationPasswordOnlyAGivenPasswordOpens) {
    SetInstallationPassword(std::nullopt);
    WriteStore("store.qoki", kOtherPassword);
    TQOLocalStorages stores;
    ASSERT_EQ(stores.Count(), 1) << "the store is still listed";
    TQOLocalStorage& store = stores.GetItem(0);
    TQOMemoryCertificateStore target;

    EXPECT_FALSE(store.Open(Session(), target, false));
    EXPECT_TRUE(questions_.empty());
    EXPECT_NE(env_.ProgramLog().find("no key-store password is configured"), std::string::npos);

    answers_ = {kOtherPassword};
    EXPECT_TRUE(store.Open(Session(), target, true));
    EXPECT_EQ(questions_, std::vector<bool>{false}) << "straight to the question";
    EXPECT_EQ(store.LastPassword(), kOtherPassword);
    ExpectNoSecretInLogs();
}

} // namespace
} // namespace qo
