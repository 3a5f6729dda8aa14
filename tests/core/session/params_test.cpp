/*
 * Tests TParamsEx, the named parameter list a session carries. It covers names in any letter case,
 * typed getters and their defaults, settings overrides written as "Section.Key", values borrowed
 * from a parent session's open device session, log lines with secrets masked, and secrets wiped
 * from memory. The global operator new and delete are replaced so that every freed block is
 * searched for a marker while a test has one set. TearDown clears the data module factory and the
 * canvas fitter, which are installed through free functions rather than on one session, so neither
 * outlives the test that set it.
 */
#include "core/session/params.h"

#include "common/installation_values.h"
#include "common/qo_exception.h"
#include "core/session/session.h"
#include "core/settings/setting_options.h"
#include "platform/registry_hive.h"
#include "support/settings_fixture.h"

#include "support/stub_data_module.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>

// Scans every block the program frees for a marker while a test asks for it, so that a secret left behind
// in freed memory is caught.
namespace {
// While this is non-null, every freed block is searched for it, and gFreedMarkerHits counts the
// blocks that contain it.
const char* gFreedMarker = nullptr;
int gFreedMarkerHits = 0;

void ScanFreed(void* block) {
    if (!gFreedMarker || !block) {
        return;
    }
    // The usable size can exceed the size asked for, so bytes past the object's end are searched
    // too.
    const std::size_t size = malloc_usable_size(block);
    const std::size_t markerSize = std::strlen(gFreedMarker);
    // memmem finds the byte sequence anywhere in the block, even past zero bytes, which a string
    // search would stop at.
    if (memmem(block, size, gFreedMarker, markerSize)) {
        ++gFreedMarkerHits;
    }
}
} // namespace

// Both replacements keep to malloc and free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    // A zero-byte request still needs a distinct non-null pointer, so one byte is requested. On
    // failure it throws std::bad_alloc, as the standard operator does.
    if (void* block = std::malloc(size ? size : 1)) {
        return block;
    }
    throw std::bad_alloc();
}

// The scan has to run before free, since the block may not be read once it is released.
void operator delete(void* block) noexcept {
    ScanFreed(block);
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    ScanFreed(block);
    std::free(block);
}

namespace qo {
namespace {

class ParamsTest : public testing::Test {
protected:
    void TearDown() override {
        SetDataModuleFactory(nullptr);
        SetCanvasAreaFitter(nullptr);
    }
    // params_ refers into this session, so session_ must be declared first; members are
    // initialised in declaration order.
    std::shared_ptr<TQoMemorySession> session_ = TQoMemorySession::Create();
    TParamsEx& params_ = session_->ParamsEx();
};

TEST_F(ParamsTest, NamesMatchWithoutCaseAndEmptyValuesRemove) {
    // Setting an existing name in another case replaces its value instead of adding an entry, and
    // an empty value removes the entry.
    params_.SetValue("Pin", "1234");
    EXPECT_EQ(params_.Value("PIN"), "1234");
    EXPECT_EQ(params_.GetPin(), "1234");
    params_.SetValue("pin", "5678");
    EXPECT_EQ(params_.Count(), 1);
    EXPECT_EQ(params_.GetPin(), "5678");
    params_.SetPin("");
    EXPECT_EQ(params_.Count(), 0);
    EXPECT_TRUE(params_.Find("Pin").NotFound);
}

TEST_F(ParamsTest, SettingOverrides) {
    struct Case {
        const char* name;
        const char* value;
        bool notFound;
        bool isTrue;
        int asInteger;
    };
    // IsTrue holds only for "1", and AsInteger reads "-30" as -30 and a non-number as 0.
    // "Other.Key" is looked up as Expert.HttpWininetMode, which it is not, so that case expects
    // NotFound.
    const Case cases[] = {
        {"Expert.HttpWininetMode", "1", false, true, 1},
        {"expert.httpwininetmode", "1", false, true, 1}, // names in other letter case still override
        {"Expert.HttpWininetMode", "true", false, false, 0},
        {"Http.SocketTimeout", "abc", false, false, 0},
        {"Http.SocketTimeout", "-30", false, false, -30},
        {"Other.Key", "1", true, false, 0},
    };
    for (const auto& c : cases) {
        // A fresh list without a session for each case, so no earlier override remains.
        TParamsEx params(nullptr);
        params.SetValue(c.name, c.value);
        // A found case is split at its first dot, for example "Http.SocketTimeout" into "Http" and
        // "SocketTimeout".
        const auto found =
            c.notFound ? params.GetSettingParam("Expert", "HttpWininetMode")
                       : params.GetSettingParam(std::string(c.name).substr(0, std::strchr(c.name, '.') - c.name),
                                                std::strchr(c.name, '.') + 1);
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        EXPECT_EQ(found.NotFound, c.notFound);
        EXPECT_EQ(found.IsTrue(), c.isTrue);
        EXPECT_EQ(found.AsInteger(), c.asInteger);
    }
    // The fixture's list never got an override, so it finds nothing.
    EXPECT_TRUE(params_.GetSettingParam("Expert", "HttpWininetMode").NotFound);
}

TEST_F(ParamsTest, FlagsAreTrueOnlyForOne) {
    using Getter = bool (TParamsEx::*)() const;
    const std::pair<const char*, Getter> flags[] = {
        {"ShowErrorMessage", &TParamsEx::GetShowErrorMessage},
        {"ShowQuestionMessage", &TParamsEx::GetShowQuestionMessage},
        {"BiometricData", &TParamsEx::GetBiometricData},
        {"BiometricDataInternalPdfSignerCert", &TParamsEx::GetBiometricDataInternalPdfSignerCert},
        {"BiometricDataPdfSignerCertAllowedForDigitalSignature",
         &TParamsEx::GetBiometricDataPdfSignerCertAllowedForDigitalSignature},
        {"BiometricSignatureTimestampNotAllowUserCancel", &TParamsEx::GetBiometricSignatureTimestampNotAllowUserCancel},
        {"WinCertStorageAccessReadOnly", &TParamsEx::GetWinCertStorageAccessReadOnly},
    };
    for (const auto& [name, getter] : flags) {
        SCOPED_TRACE(name);
        // An absent flag is false, and only the exact text "1" makes it true.
        EXPECT_FALSE((params_.*getter)());
        for (const char* value : {"true", "2", " 1", "yes"}) {
            params_.SetValue(name, value);
            EXPECT_FALSE((params_.*getter)()) << value;
        }
        params_.SetValue(name, "1");
        EXPECT_TRUE((params_.*getter)());
    }
    // Here "localMachine" gives true and "CurrentUser" gives false.
    params_.SetValue("WinCertStorageAccessType", "localMachine");
    EXPECT_TRUE(params_.GetWinCertStorageAccessType());
    params_.SetValue("WinCertStorageAccessType", "CurrentUser");
    EXPECT_FALSE(params_.GetWinCertStorageAccessType());
}

TEST_F(ParamsTest, SilentMode) {
    EXPECT_FALSE(params_.HasLogFileName());
    params_.SetValue("LOGFILENAME", "/tmp/host.log");
    EXPECT_TRUE(params_.HasLogFileName());
    EXPECT_EQ(params_.GetLogFileName(), "/tmp/host.log");
}

TEST_F(ParamsTest, IntegersAndTheirDefaults) {
    // Absent values default to 0 for both indexes and to -1 for the OTP id and both canvas sizes.
    EXPECT_EQ(params_.GetReaderIndex(), 0);
    EXPECT_EQ(params_.GetCertificateIndex(), 0);
    EXPECT_EQ(params_.GetOtpRSId(), -1);
    EXPECT_EQ(params_.GetBiometricDataCanvasAreaWidth(), -1);
    EXPECT_EQ(params_.GetBiometricDataCanvasAreaHeight(), -1);
    params_.SetValue("ReaderIndex", "3");
    params_.SetValue("OtpRSId", "x");
    params_.SetValue("CertificateIndex", "2.5");
    EXPECT_EQ(params_.GetReaderIndex(), 3);
    // A value that is not a whole number gives the getter's default: -1 for "x" and 0 for "2.5".
    EXPECT_EQ(params_.GetOtpRSId(), -1);
    EXPECT_EQ(params_.GetCertificateIndex(), 0);

    params_.SetBiometricDataCanvasAreaWidth(400);
    EXPECT_EQ(params_.GetBiometricDataCanvasAreaWidth(), 400);
    // Setting the default of -1 removes the entry instead of storing it.
    params_.SetBiometricDataCanvasAreaWidth(-1);
    EXPECT_TRUE(params_.Find("BiometricDataCanvasAreaWidth").NotFound);
    EXPECT_EQ(params_.GetBiometricDataCanvasAreaWidth(), -1);
}

TEST_F(ParamsTest, CanvasArea) {
    // Absent sizes never fit.
    EXPECT_FALSE(params_.FitCanvasArea());
    // A size of 0 fits unchanged but leaves the canvas unset.
    params_.SetBiometricDataCanvasAreaWidth(0);
    params_.SetBiometricDataCanvasAreaHeight(300);
    EXPECT_TRUE(params_.FitCanvasArea());
    EXPECT_TRUE(params_.IsCanvasAreaUnset());
    EXPECT_EQ(params_.GetBiometricDataCanvasAreaHeight(), 300);

    params_.SetBiometricDataCanvasAreaWidth(1000);
    params_.SetBiometricDataCanvasAreaHeight(1000);
    // No fitter is installed yet, so a 1000 by 1000 pair cannot be checked against the tablet and
    // the call answers false.
    EXPECT_FALSE(params_.FitCanvasArea()) << "without the tablet model nothing can be fitted";

    std::pair<int, int> result{1000, 600};
    // The fitter reports a change whenever the pair differs from result, then sets it. The first
    // call turns 1000x1000 into 1000x600 and reports a change; the second finds 1000x600 and
    // reports none. FitCanvasArea answers true both times.
    SetCanvasAreaFitter([&result](TQoMemorySession&, int& width, int& height) {
        const bool changed = std::make_pair(width, height) != result;
        std::tie(width, height) = result;
        return changed;
    });
    EXPECT_TRUE(params_.FitCanvasArea());
    EXPECT_EQ(params_.GetBiometricDataCanvasAreaHeight(), 600);
    EXPECT_TRUE(params_.FitCanvasArea()) << "a pair that already fits";
    EXPECT_FALSE(params_.IsCanvasAreaUnset());

    // A fit that shrinks a side to nothing answers false.
    result = {0, 0};
    EXPECT_FALSE(params_.FitCanvasArea());
    EXPECT_TRUE(params_.IsCanvasAreaUnset());

    // The fitter is still installed, but a list without a session has no session to pass to it.
    TParamsEx orphan(nullptr);
    orphan.SetBiometricDataCanvasAreaWidth(10);
    orphan.SetBiometricDataCanvasAreaHeight(10);
    EXPECT_FALSE(orphan.FitCanvasArea()) << "parameters without a session have no tablet model";
}

TEST_F(ParamsTest, CertificateNameAsRegularExpression) {
    struct Case {
        const char* value;
        bool regExpr;
        const char* name;
    };
    // As these cases show, the first "@re:" in any letter case is cut out wherever it stands. The
    // name counts as a regular expression only when that marker opened the value, so "@RE:@RE:x"
    // keeps its second one.
    const Case cases[] = {
        {"@re:^Mario.*", true, "^Mario.*"},    {"@RE:x", true, "x"},         {"Mario@Re:Rossi", false, "MarioRossi"},
        {"Mario Rossi", false, "Mario Rossi"}, {"@RE:@RE:x", true, "@RE:x"},
    };
    for (const auto& c : cases) {
        params_.SetValue("CertificateName", c.value);
        EXPECT_EQ(params_.GetCertificateNameIsRegExpr(), c.regExpr) << c.value;
        EXPECT_EQ(params_.GetCertificateName(), c.name) << c.value;
    }
}

TEST_F(ParamsTest, ReaderNameSpecialValues) {
    test::SettingsEnvironment environment;
    // The three keywords become display texts, "memory" an empty one. The trailing blank in
    // "MEMORY " stops the match, so that value is kept as given. The same holds with or without a
    // session.
    const std::pair<const char*, const char*> cases[] = {
        {"memory", ""},
        {"winstorage", "Certificati Windows"},
        {"FileSystem", "Sfoglia"},
        {"Lettore 1", "Lettore 1"},
        {"MEMORY ", "MEMORY "},
    };
    for (const auto& [value, name] : cases) {
        params_.SetReaderName(value);
        EXPECT_EQ(params_.GetReaderName(), name) << value;
        TParamsEx orphan(nullptr);
        orphan.SetReaderName(value);
        EXPECT_EQ(orphan.GetReaderName(), name) << "without a session: " << value;
    }
}

TEST_F(ParamsTest, OverridesReachTheSessionsSettings) {
    test::SettingsEnvironment environment;
    auto session = TQoMemorySession::Create();
    TSettingOptions& settings = session->GetSettingOptions();
    settings.WriteBool("Expert", "HttpWininetMode", false);
    settings.WriteInteger("Http", "SocketTimeout", 30);

    // The session's settings reads answer with these overrides: "1" reads as true, and "abc" reads
    // as 0, which beats both the stored 30 and the default 60.
    session->ParamsEx().SetValue("expert.httpwininetmode", "1");
    session->ParamsEx().SetValue("Http.SocketTimeout", "abc");
    EXPECT_TRUE(settings.ReadBool("Expert", "HttpWininetMode", false));
    EXPECT_EQ(settings.ReadInteger("Http", "SocketTimeout", 60), 0);
    // "true" is not "1", so the override reads false even against a default of true. Emptying it
    // removes the override, and the stored false shows again.
    session->ParamsEx().SetValue("Expert.HttpWininetMode", "true");
    EXPECT_FALSE(settings.ReadBool("Expert", "HttpWininetMode", true));
    session->ParamsEx().SetValue("Expert.HttpWininetMode", "");
    EXPECT_FALSE(settings.ReadBool("Expert", "HttpWininetMode", true)) << "the store again";
}

// The device session that a parent's data module holds open.
class FakeDeviceSession : public IOpenDeviceSession {
public:
    std::string ReaderName() const override { return "Lettore padre"; }
    int DeviceReaderIndex() const override { return 2; }
    std::string Pin() const override { return "1357"; }
    std::string ChosenCertificateName() const override { return "Mario Rossi"; }
    bool HasLocalStorage() const override { return localStorage; }
    std::string LocalStorageLocation() const override { return "/dati/firma.qoki"; }
    std::string LocalStoragePassword() const override { return "store-pass"; }
    bool HasHSMService() const override { return hsm; }
    std::string HSMUsername() const override { return "hsm-user"; }
    std::string HSMPassword() const override { return "hsm-pass"; }
    std::string HSMOtp() const override { return "246810"; }

    // These are read on each call, so changing them after the child exists changes what the
    // child's getters return.
    bool localStorage = false;
    bool hsm = false;
};

class FakeDataModule : public test::StubDataModule {
public:
    // The pointer is not owned; the device object must outlive the module.
    explicit FakeDataModule(const IOpenDeviceSession* device) : device_(device) {}
    const IOpenDeviceSession* GetDeviceSession() const override { return device_; }
    void ApplyLanguage() override {}

private:
    const IOpenDeviceSession* device_;
};

TEST_F(ParamsTest, ChildSessionAnswersFromTheParentsDeviceSession) {
    FakeDeviceSession device;
    const IOpenDeviceSession* open = nullptr;
    // open is captured by reference, so each data module reads it as it stands when its session is
    // created. The first parent gets none and the second gets the fake device.
    SetDataModuleFactory([&open](TQoMemorySession&) { return std::make_unique<FakeDataModule>(open); });
    auto makeChild = [](const std::shared_ptr<TQoMemorySession>& parent) {
        auto child = TQoMemorySession::CreateWithParent(parent);
        // Each own value differs from the device's, so every getter shows which side answered.
        const std::pair<const char*, const char*> own[] = {
            {"ReaderName", "Lettore figlio"},
            {"ReaderIndex", "5"},
            {"Pin", "9999"},
            {"CertificateName", "@RE:Bianchi"},
            {"LocalStorageFileName", "/mio.p12"},
            {"LocalStoragePassword", "mia"},
            {"UsernameRS", "u"},
            {"PasswordRS", "pw-own"},
            {"OtpRS", "otp-own"},
        };
        for (const auto& [name, value] : own) {
            child->ParamsEx().SetValue(name, value);
        }
        return child;
    };
    // The key-store and HSM values are borrowed only when the device session holds such a device.
    auto expectStoreAndHsm = [](const TParamsEx& params, bool localStorage, bool hsm) {
        EXPECT_EQ(params.GetLocalStorageFileName(), localStorage ? "/dati/firma.qoki" : "/mio.p12");
        EXPECT_EQ(params.GetLocalStoragePassword(), localStorage ? "store-pass" : "mia");
        EXPECT_EQ(params.GetUsernameRS(), hsm ? "hsm-user" : "u");
        EXPECT_EQ(params.GetPasswordRS(), hsm ? "hsm-pass" : "pw-own");
        EXPECT_EQ(params.GetOtpRS(), hsm ? "246810" : "otp-own");
    };

    // No open device session in the parent: the child's own list.
    auto parent = TQoMemorySession::Create();
    auto child = makeChild(parent);
    TParamsEx* params = &child->ParamsEx();
    EXPECT_EQ(params->GetReaderName(), "Lettore figlio");
    EXPECT_EQ(params->GetReaderIndex(), 5);
    EXPECT_EQ(params->GetPin(), "9999");
    EXPECT_TRUE(params->GetCertificateNameIsRegExpr());
    EXPECT_EQ(params->GetCertificateName(), "Bianchi");
    expectStoreAndHsm(*params, false, false);

    open = &device;
    parent = TQoMemorySession::Create();
    child = makeChild(parent);
    params = &child->ParamsEx();
    EXPECT_EQ(params->GetReaderName(), "Lettore padre");
    EXPECT_EQ(params->GetReaderIndex(), 2);
    EXPECT_EQ(params->GetPin(), "1357");
    // The borrowed name is taken literally, so the marker in the child's own value no longer
    // counts.
    EXPECT_FALSE(params->GetCertificateNameIsRegExpr());
    EXPECT_EQ(params->GetCertificateName(), "Mario Rossi");
    EXPECT_EQ(parent->ParamsEx().GetPin(), "") << "a root session reads its own list";
    expectStoreAndHsm(*params, false, false);
    // Flipping the flags switches the child between its own values and the borrowed ones without a
    // new session.
    device.localStorage = true;
    expectStoreAndHsm(*params, true, false);
    device.localStorage = false;
    device.hsm = true;
    expectStoreAndHsm(*params, false, true);

    // The borrowed PIN is a secret of the child's log as well.
    params->LogError("PIN: 1357 errato");
    EXPECT_EQ(params->LogLines().back().substr(23), " - ERRORE : PIN: ***** errato");

    // Once the parent is gone, the child's own list counts again.
    parent.reset();
    // The child does not keep its parent alive: once the last owner is reset, nothing is borrowed.
    EXPECT_EQ(params->GetPin(), "9999");
    EXPECT_EQ(params->GetReaderName(), "Lettore figlio");
}

TEST_F(ParamsTest, SigningTime) {
    using namespace std::chrono;
    // 7 March 2015, 09:05:00 in local time.
    const auto expected = local_days(year(2015) / March / 7) + hours(9) + minutes(5);
    // Two-digit day, month, hour, minute and second with a four-digit year are sought anywhere in
    // the text. Single-digit groups and empty text give nullopt. 29 February 2016 is accepted
    // because 2016 is a leap year.
    const std::pair<const char*, std::optional<local_seconds>> cases[] = {
        {"07-03-2015-09-05-00", expected},
        {"at 07-03-2015-09-05-00 local", expected},
        {"x1-07-03-2015-09-05-00", expected}, // the groups may start anywhere
        {"7-3-2015-9-5-0", std::nullopt},
        {"", std::nullopt},
        {"29-02-2016-23-59-59", local_days(year(2016) / February / 29) + hours(23) + minutes(59) + seconds(59)},
    };
    for (const auto& [value, time] : cases) {
        params_.SetValue("SigningTime", value);
        EXPECT_EQ(params_.GetSigningTime(), time) << value;
    }
    // Groups that are found but form no valid date or time throw instead of giving nullopt: 31
    // February, month 13, hour 24, minute 60, day 0 and year 0.
    for (const char* invalid : {"31-02-2015-09-05-00", "07-13-2015-09-05-00", "07-03-2015-24-00-00",
                                "07-03-2015-09-60-00", "00-03-2015-09-05-00", "07-03-0000-09-05-00"}) {
        params_.SetValue("SigningTime", invalid);
        EXPECT_THROW(params_.GetSigningTime(), QOException) << invalid;
    }
}

TEST_F(ParamsTest, LogLinesAreCollectedWithTheirTime) {
    // A CR LF pair and a lone CR each become one blank, while a lone LF is kept, giving "prima
    // seconda terza\nquarta".
    params_.LogInfo("prima\r\nseconda\rterza\nquarta");
    params_.LogError("e");
    params_.LogWarning("w");
    params_.AddLogLine("PROGRESS : p");
    const auto& lines = params_.LogLines();
    ASSERT_EQ(lines.size(), 4u);
    // "dd/mm/yyyy hh:nn:ss:zzz - " in front of each text.
    EXPECT_EQ(lines[0].substr(23), " - INFO : prima seconda terza\nquarta");
    EXPECT_EQ(lines[1].substr(23), " - ERRORE : e");
    EXPECT_EQ(lines[2].substr(23), " - ATTENZIONE : w");
    EXPECT_EQ(lines[3].substr(23), " - PROGRESS : p");
    // Positions 2 and 5 hold the two date separators.
    EXPECT_EQ(lines[0][2], lines[0][5]);
}

TEST_F(ParamsTest, CollectedLogLinesKeepOnlyTheLatest) {
    const std::size_t cap = TParamsEx::kMaxCollectedLogLines;
    for (std::size_t i = 0; i < cap + 10; ++i) {
        params_.AddLogLine("line " + std::to_string(i));
    }
    const auto& lines = params_.LogLines();
    ASSERT_EQ(lines.size(), cap);
    EXPECT_EQ(lines.front().substr(23), " - line 10");
    EXPECT_EQ(lines.back().substr(23), " - line " + std::to_string(cap + 9));
}

TEST_F(ParamsTest, InternalLogGoesToTheProgramLog) {
    test::SettingsEnvironment environment;
    // This name sends lines to the program log instead of the collected list, while HasLogFileName
    // still answers true. There too the line break is joined and the PIN masked.
    params_.SetValue("LogFileName", "@internalLog");
    params_.SetPin("86420");
    params_.LogInfo("a\r\nb with Pin=86420");
    EXPECT_TRUE(params_.LogLines().empty());
    EXPECT_TRUE(params_.HasLogFileName());
    const std::string content = environment.LogText();
    EXPECT_NE(content.find(" - INFO : a b with Pin=*****\n"), std::string::npos) << content;
    EXPECT_EQ(content.find("86420"), std::string::npos);
}

TEST_F(ParamsTest, TimeStampServiceAddressIsPercentDecoded) {
    // "%XX" escapes decode to bytes and "%uXXXX" to one UTF-16 unit each. In "%E9%C3%A9%80", E9 is
    // not followed by a continuation byte and becomes U+00E9, C3 A9 is valid UTF-8 for the same
    // character, and 80 alone becomes U+0080.
    const std::pair<const char*, const char*> cases[] = {
        {"https%3A%2F%2Ftsa.example%2Fts", "https://tsa.example/ts"},
        {"http://tsa.example/a%20b", "http://tsa.example/a b"},
        {"%u00e8%u20AC", "\u00e8\u20ac"},
        {"plain", "plain"},
        // UTF-8, as it is or escaped, reads as UTF-8; a byte that is none as the character of its value.
        {"https://caf\u00e9.example/", "https://caf\u00e9.example/"},
        {"caf%C3%A9", "caf\u00e9"},
        {"caf%c3\xa9", "caf\u00e9"},
        {"caf%E9", "caf\u00e9"},
        {"%E9%C3%A9%80", "\u00e9\u00e9\u0080"},
        {"%u00C3%u00A9", "\u00c3\u00a9"}, // "%u" escapes are UTF-16 code units, never bytes
    };
    for (const auto& [value, decoded] : cases) {
        params_.SetValue("UrlTSA", value);
        EXPECT_EQ(params_.GetUrlTSA(), decoded) << value;
    }
}

TEST_F(ParamsTest, DefaultKeyStorePasswordComesFromTheInstallation) {
    // Only the exact upper-case "@DEFAULT" is replaced, by the installation's key store password
    // from the local machine hive. With none configured the result is empty, and "@default" is
    // returned as it stands.
    params_.SetValue("BiometricDataPdfSignerCertPassword", "@DEFAULT");
    EXPECT_EQ(params_.GetBiometricDataPdfSignerCertPassword(), "") << "none configured";

    platform::OpenHive(platform::RegistryRoot::LocalMachine)
        .WriteString(kInstallationKeyPath, kInstallationKeyStorePassword, "inst42");
    EXPECT_EQ(params_.GetBiometricDataPdfSignerCertPassword(), "inst42");
    params_.SetValue("BiometricDataPdfSignerCertPassword", "@default");
    EXPECT_EQ(params_.GetBiometricDataPdfSignerCertPassword(), "@default");

    // The configured password is the parameter's value as well: all of it is masked, blanks included.
    platform::OpenHive(platform::RegistryRoot::LocalMachine)
        .WriteString(kInstallationKeyPath, kInstallationKeyStorePassword, "inst 42");
    params_.SetValue("BiometricDataPdfSignerCertPassword", "@DEFAULT");
    params_.LogWarning("BiometricDataPdfSignerCertPassword=inst 42 rifiutata");
    EXPECT_EQ(params_.LogLines().back().substr(23),
              " - ATTENZIONE : BiometricDataPdfSignerCertPassword=***** rifiutata");
}

TEST_F(ParamsTest, SecretsAreMaskedWhereTheyStandAsTheirParametersValue) {
    params_.SetPin("12");
    params_.SetValue("PasswordTSA", "tsa secret");
    params_.SetValue("Proxy.Password", "proxy-secret");
    params_.SetValue("LocalStoragePassword", "in");
    params_.SetValue("OtpRS", "775533");
    params_.SetValue("UsernameTSA", "mario");
    params_.SetValue("DaDiz.Pin", "set up");
    // As the cases show, a secret name is matched as a whole word in any letter case, or as the
    // key after the last dot, followed by "=" or ":". Its stored value is masked whole; any other
    // value is masked up to a blank, comma or semicolon.
    const std::pair<const char*, const char*> cases[] = {
        // A short secret elsewhere in the line is no secret there.
        {"passo 12 di 2012, ReaderIndex=12", "passo 12 di 2012, ReaderIndex=12"},
        {"Pin=12 al passo 12", "Pin=***** al passo 12"},
        // A secret inside other words, and a name inside another name.
        {"login in corso, Spin=in", "login in corso, Spin=in"},
        {"LocalStoragePassword : in", "LocalStoragePassword : *****"},
        // Whatever stands as the value is masked whole: another PIN, one that begins with the secret, a value
        // with blanks, letter case of the name.
        {"PIN: 9999 errato", "PIN: ***** errato"},
        {"pin=123", "pin=*****"},
        {"PasswordTSA = tsa secret; UsernameTSA=mario", "PasswordTSA = *****; UsernameTSA=mario"},
        {"Pin=", "Pin="},
        // Several secrets in one line.
        {"Pin=12, OtpRS=775533 Proxy.Password:proxy-secret,UsernameTSA=mario",
         "Pin=*****, OtpRS=***** Proxy.Password:*****,UsernameTSA=mario"},
        // A service's or setting's own PIN or OTP, by the key after the last dot.
        {"DaDiz.Pin=set up, CoSign.otprs=4455 DaDiz.Pinned=1", "DaDiz.Pin=*****, CoSign.otprs=***** DaDiz.Pinned=1"},
    };
    for (const auto& [line, logged] : cases) {
        params_.LogError(line);
        EXPECT_EQ(params_.LogLines().back().substr(23), std::string(" - ERRORE : ") + logged);
    }
}

TEST_F(ParamsTest, SecretsAreWipedWhenReplacedOrFreed) {
    // The long secret is meant to need its own heap block. The short one may fit inside the string
    // object itself, so it tests the wipe in that case as well.
    constexpr char kLong[] = "long-secret-value-kept-on-the-heap";
    constexpr char kShort[] = "s3cr";
    for (const char* secret : {kLong, kShort}) {
        SCOPED_TRACE(secret);
        gFreedMarkerHits = 0;
        // Clearing a text overwrites its first byte, so look for the rest of it.
        gFreedMarker = secret + 1;
        {
            TParamsEx params(nullptr);
            params.SetValue("Pin", secret);
            // Growing the list, replacing and restoring Pin, storing the secret under two more
            // names and removing PasswordRS exercise copies being moved, overwritten and freed.
            params.SetValue("Other", "value that makes the list grow");
            params.SetValue("Third", "and again");
            params.SetValue("Pin", "replacement");
            params.SetValue("Pin", secret);
            params.SetValue("PasswordRS", secret);
            params.SetValue("LocalStoragePassword", secret);
            // The message is built on the stack: only the parameters' own copies count.
            char message[64];
            std::snprintf(message, sizeof message, "masked: Pin=%s", secret);
            params.LogInfo(message);
            // Removing an entry must wipe its value too. The copies that remain are freed when
            // params goes out of scope at the closing brace.
            params.SetValue("PasswordRS", "");
        }
        // The marker is cleared before the trace's own copy of the secret is freed at the end of
        // the iteration, so that copy is not counted.
        gFreedMarker = nullptr;
        EXPECT_EQ(gFreedMarkerHits, 0);
    }
}

} // namespace
} // namespace qo
