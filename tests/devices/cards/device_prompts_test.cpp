/*
 * Tests SelectCertificate, which picks one entry of a device's certificate store. It chooses from
 * the session parameters, the certificate filters, the certificate a shared device already chose,
 * or a dialog. The file also tests RequestPin and RequestCertPassword, which take a secret from
 * the parameters, the host's OnPasswordRequest callback or a dialog. FakeDevice serves an
 * in-memory store, and FakeUiPort records every dialog and message while playing back the answers
 * queued before the call. Table cases build a fresh session and UI port each time, so answers and
 * recorded dialogs do not carry over between cases. The secret tests also require that no secret
 * reaches the program log or the parameters log.
 */
#include "devices/cards/device_prompts.h"

#include "common/qo_exception.h"
#include "core/messages/message_layer.h"
#include "core/session/params.h"
#include "core/settings/setting_options.h"
#include "devices/cards/certificate_store.h"
#include "support/session_environment.h"
#include "support/test_pki.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace qo {
namespace {

using test::TestCertificateOptions;
using test::TestIdentity;
using test::TestPki;

using TParams = std::vector<std::pair<std::string, std::string>>;

// Tests set the three fields directly. The shared-device test points chosen at an entry of store
// and expects that same address back.
class FakeDevice : public IDeviceCertificates {
public:
    TQOCertificateStore& GetCertStorage() override { return store; }
    bool IsShared() const override { return shared; }
    const TX509Certificate* CurrentSessionCertificate() const override { return chosen; }

    TQOMemoryCertificateStore store;
    bool shared = false;
    const TX509Certificate* chosen = nullptr;
};

// The key may come from a different identity than the certificate, which is how Fill builds an
// entry whose key pair test fails. Both references are raised because each wrapper takes ownership
// of one.
TX509Certificate Holding(const TestIdentity& owner, const TestIdentity& keyOwner) {
    X509_up_ref(owner.certificate.get());
    EVP_PKEY_up_ref(keyOwner.key.get());
    return TX509Certificate(X509Ptr(owner.certificate.get()), EvpPkeyPtr(keyOwner.key.get()));
}

// Writes the case's pairs into the extended parameters, which SelectCertificate and the secret
// requests read.
void SetParams(TQoMemorySession& session, const TParams& params) {
    for (const auto& [name, value] : params) {
        session.ParamsEx().SetValue(name, value);
    }
}

class SelectCertificateTest : public testing::Test {
protected:
    // Index 0 carries digitalSignature and nonRepudiation, index 1 only keyEncipherment, and index
    // 2 only digitalSignature. The name of index 1 holds a literal full stop for the pattern case.
    static void SetUpTestSuite() {
        pki_ = new TestPki();
        const struct {
            const char* commonName;
            const char* keyUsage;
        } made[] = {
            {"Mario Rossi", "digitalSignature,nonRepudiation"},
            {"M.rio Verdi", "keyEncipherment"},
            {"Anna Mariotti", "digitalSignature"},
        };
        for (const auto& m : made) {
            TestCertificateOptions options;
            options.commonName = m.commonName;
            options.keyUsage = m.keyUsage;
            identities_.push_back(pki_->Issue(options));
        }
    }
    static void TearDownTestSuite() {
        identities_.clear();
        delete pki_;
    }

    // Mario and M.rio with their own keys, Anna with Mario's key.
    static void Fill(FakeDevice& device, const std::vector<int>& which) {
        for (const int i : which) {
            // For i == 2 the helper takes identity 0's key, so that entry holds a mismatched key.
            // Every entry is added with its key kept.
            device.store.Add(Holding(identities_[i], identities_[i == 2 ? 0 : i]), true);
        }
    }

    static TestPki* pki_;
    static std::vector<TestIdentity> identities_;
    test::SessionEnvironment env_;
};

TestPki* SelectCertificateTest::pki_ = nullptr;
std::vector<TestIdentity> SelectCertificateTest::identities_;

TEST_F(SelectCertificateTest, ParametersFiltersAndTheDialogChooseInTheirOrder) {
    enum Filter { None = 0, NonRepudiation = 1, KeyTest = 2, KeyEncipherment = 4 };
    struct Case {
        const char* name;
        TParams params;
        std::vector<int> entries;
        int filters;
        std::optional<int> dialogAnswer;
        int chosen; // entry index, -1 for nil
        std::vector<std::string> dialogItems;
        bool cancelled;
    };
    // Store order follows entries, not identity numbers. With {2, 1, 0}, the anchored pattern
    // matches only identity 0, which sits at store index 2. CertificateIndex counts from 1 and
    // ignores the filters, so "2" of three gives store index 1. With a single entry, "2" still
    // gives that entry, while "5" of three gives nothing. In the key test case, KeyTest drops the
    // entry with the mismatched key. The dialog then lists the other two, and answer 1 is store
    // index 2.
    const std::vector<Case> cases = {
        {"part of a name in other case", {{"CertificateName", "mario r"}}, {0, 1, 2}, None, {}, 0, {}, false},
        {"pattern anchored at the start", {{"CertificateName", "@RE:^Mario"}}, {2, 1, 0}, None, {}, 2, {}, false},
        {"a full stop matches only a full stop", {{"CertificateName", "M.rio"}}, {0, 1, 2}, None, {}, 1, {}, false},
        {"index 2 of three, filters off", {{"CertificateIndex", "2"}}, {0, 1, 2}, NonRepudiation, {}, 1, {}, false},
        {"index 2 of one", {{"CertificateIndex", "2"}}, {2}, None, {}, 0, {}, false},
        {"index beyond the list", {{"CertificateIndex", "5"}}, {0, 1, 2}, None, {}, -1, {}, false},
        {"no certificate with nonRepudiation", {}, {1, 2}, NonRepudiation, {}, -1, {}, false},
        {"key encipherment", {}, {0, 1, 2}, KeyEncipherment, {}, 1, {}, false},
        {"key test drops the wrong key, the dialog chooses",
         {},
         {0, 2, 1},
         KeyTest,
         1,
         2,
         {"Mario Rossi / Qoca Tests", "M.rio Verdi / Qoca Tests"},
         false},
        {"silent takes the first", {{"LogFileName", "host.log"}}, {1, 0}, None, {}, 0, {}, false},
        {"silent with biometric data asks; cancelled",
         {{"LogFileName", "host.log"}, {"BiometricData", "1"}},
         {1, 0},
         None,
         std::nullopt,
         -1,
         {"M.rio Verdi / Qoca Tests", "Mario Rossi / Qoca Tests"},
         true},
        {"empty device", {}, {}, None, {}, -1, {}, false},
    };
    // In the silent cases, setting LogFileName takes the first entry without asking, but adding
    // BiometricData brings the dialog back. A dialog answer of nullopt counts as cancel.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto session = TQoMemorySession::Create();
        SetParams(*session, c.params);
        FakeDevice device;
        Fill(device, c.entries);
        test::FakeUiPort ui;
        ui.AnswerCertificateChoice(c.dialogAnswer);
        // cancelled starts at the opposite of the expected value, so each case proves that
        // SelectCertificate writes it.
        bool cancelled = !c.cancelled;

        const TX509Certificate* chosen = SelectCertificate(*session, device, cancelled, c.filters & NonRepudiation,
                                                           c.filters & KeyTest, c.filters & KeyEncipherment);

        // The check compares addresses, so the result must point into the device's own store
        // rather than at a copy.
        EXPECT_EQ(chosen, c.chosen < 0 ? nullptr : &device.store.Certificate(static_cast<std::size_t>(c.chosen)));
        EXPECT_EQ(cancelled, c.cancelled);
        // A call shows at most one dialog. Its items are the remaining entries in store order,
        // each made of two certificate names joined by " / ".
        ASSERT_EQ(ui.CertificateChoices.size(), c.dialogItems.empty() ? 0u : 1u);
        if (!c.dialogItems.empty()) {
            EXPECT_EQ(ui.CertificateChoices[0].Items, c.dialogItems);
        }
    }
}

// Unshared, the CertificateName parameter picks entry 0. Shared, the same call returns the
// device's session certificate, entry 1, and the parameter no longer decides.
TEST_F(SelectCertificateTest, ASharedDeviceKeepsTheCertificateItsSessionChose) {
    FakeDevice device;
    Fill(device, {0, 1});
    device.chosen = &device.store.Certificate(1);
    env_.Session().ParamsEx().SetValue("CertificateName", "Mario");
    bool cancelled = true;

    device.shared = false;
    EXPECT_EQ(SelectCertificate(env_.Session(), device, cancelled, false, false, false), &device.store.Certificate(0));
    device.shared = true;
    EXPECT_EQ(SelectCertificate(env_.Session(), device, cancelled, false, false, false), &device.store.Certificate(1));
}

// "@RE:" marks a regular expression, and the unclosed group makes it malformed. The exception text
// must name the parameter, and no dialog may be recorded.
TEST_F(SelectCertificateTest, AMalformedPatternIsReportedWithTheParameterAndMatchesNothing) {
    FakeDevice device;
    Fill(device, {0, 1});
    env_.Session().ParamsEx().SetValue("CertificateName", "@RE:(Mario");
    bool cancelled = false;
    try {
        SelectCertificate(env_.Session(), device, cancelled, false, false, false);
        FAIL() << "no exception";
    } catch (const QOException& error) {
        EXPECT_NE(std::string(error.what()).find("CertificateName"), std::string::npos) << error.what();
    }
    EXPECT_TRUE(env_.Ui().CertificateChoices.empty());
}

// The PIN and the key-store password, from the parameters, the host and the dialog.
class SecretRequestTest : public testing::Test {
protected:
    // From the callback below: Answers sets the value, Cancels sets cancelled and handled, and
    // CancelsUnhandled sets cancelled but leaves handled false. Absent installs no callback.
    enum class Host { Absent, Answers, Cancels, CancelsUnhandled };
    enum class Kind { Pin, CertPassword };

    test::SessionEnvironment env_;
};

TEST_F(SecretRequestTest, SourcesAnswerInTheirOrder) {
    struct Case {
        const char* name;
        Kind kind;
        TParams params;
        Host host;
        bool retry;
        std::optional<std::string> dialogAnswer;
        bool obtained;
        std::string value; // after the request; it starts as "unchanged"
        int message;       // the device warning shown, 0 for none
        bool dialog;
    };
    // A Pin parameter answers only the first try. On a retry the request fails, the value stays as
    // it was, and device message 109 is shown. A host that cancels and handles ends the request
    // with no dialog. One that cancels without handling lets the dialog run, and the dialog's
    // answer is kept. For the key-store password, LocalStoragePassword is used first and the Pin
    // parameter when it is absent. On a retry the request fails with message 115.
    const std::vector<Case> cases = {
        {"PIN parameter", Kind::Pin, {{"Pin", "p4r4m"}}, Host::Answers, false, {}, true, "p4r4m", 0, false},
        {"PIN parameter on a retry",
         Kind::Pin,
         {{"Pin", "p4r4m"}},
         Host::Answers,
         true,
         {},
         false,
         "unchanged",
         109,
         false},
        {"host answers", Kind::Pin, {}, Host::Answers, true, {}, true, "h0st", 0, false},
        {"host cancels", Kind::Pin, {}, Host::Cancels, false, "d1alog", false, "unchanged", 0, false},
        {"host cancels without handling",
         Kind::Pin,
         {},
         Host::CancelsUnhandled,
         false,
         "d1alog",
         true,
         "d1alog",
         0,
         true},
        {"PIN dialog cancelled", Kind::Pin, {}, Host::Absent, false, std::nullopt, false, "unchanged", 0, true},
        {"key-store password parameter",
         Kind::CertPassword,
         {{"LocalStoragePassword", "k3y"}, {"Pin", "p4r4m"}},
         Host::Answers,
         false,
         {},
         true,
         "k3y",
         0,
         false},
        {"the PIN stands in for the key-store password",
         Kind::CertPassword,
         {{"Pin", "p4r4m"}},
         Host::Answers,
         false,
         {},
         true,
         "p4r4m",
         0,
         false},
        {"key-store password parameter on a retry",
         Kind::CertPassword,
         {{"LocalStoragePassword", "k3y"}},
         Host::Answers,
         true,
         {},
         false,
         "unchanged",
         115,
         false},
        {"password dialog", Kind::CertPassword, {}, Host::Absent, true, "d1alog", true, "d1alog", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto session = TQoMemorySession::Create();
        SetParams(*session, c.params);
        if (c.host != Host::Absent) {
            // The callback checks that it receives the same retry flag the request was given.
            session->OnPasswordRequest = [&c](TQoMemorySession&, std::string& value, bool retry, bool& cancelled,
                                              bool& handled) {
                EXPECT_EQ(retry, c.retry);
                cancelled = c.host != Host::Answers;
                handled = c.host != Host::CancelsUnhandled;
                if (c.host == Host::Answers) {
                    value = "h0st";
                }
            };
        }
        test::FakeUiPort ui;
        // Both dialogs get the same answer. The kind under test decides which one appears, and the
        // count below adds the two lists.
        ui.AnswerPinDialog(c.dialogAnswer);
        ui.AnswerCertPasswordDialog(c.dialogAnswer);
        std::string value = "unchanged";

        const bool obtained =
            c.kind == Kind::Pin ? RequestPin(*session, value, c.retry) : RequestCertPassword(*session, value, c.retry);

        EXPECT_EQ(obtained, c.obtained);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(ui.PinDialogs.size() + ui.CertPasswordDialogs.size(), c.dialog ? 1u : 0u);
        if (c.message) {
            ASSERT_EQ(ui.MsgDialogs.size(), 1u);
            EXPECT_EQ(ui.MsgDialogs[0].Text, GetDeviceMessageText(session.get(), c.message));
        } else {
            EXPECT_TRUE(ui.MsgDialogs.empty());
        }
        // Even in cases that obtained a secret, none of the four values may appear in the program
        // log or in any line of the session's parameters log.
        for (const char* secret : {"p4r4m", "k3y", "h0st", "d1alog"}) {
            EXPECT_EQ(env_.ProgramLog().find(secret), std::string::npos) << secret;
            for (const std::string& line : test::SessionEnvironment::ParamsLog(*session)) {
                EXPECT_EQ(line.find(secret), std::string::npos) << line;
            }
        }
    }
}

// With no host and no queued answer, the dialog yields no PIN. The second call runs after
// GENERAL_LAST_READER is set and as a retry. Each dialog request records the reader name, the
// retry flag and the session it was shown for.
TEST_F(SecretRequestTest, ThePinDialogNamesTheRememberedReaderAndWarnsOnARetry) {
    std::string pin;
    EXPECT_FALSE(RequestPin(env_.Session(), pin, false));
    env_.Session().GetSettingOptions().SetGENERAL_LAST_READER("Lettore 1");
    EXPECT_FALSE(RequestPin(env_.Session(), pin, true));

    const auto& dialogs = env_.Ui().PinDialogs;
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].ReaderName, "");
    EXPECT_FALSE(dialogs[0].Retry);
    EXPECT_EQ(dialogs[1].ReaderName, "Lettore 1");
    EXPECT_TRUE(dialogs[1].Retry);
    EXPECT_EQ(dialogs[1].Session, &env_.Session());
}

} // namespace
} // namespace qo
