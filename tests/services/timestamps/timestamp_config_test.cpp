#include "services/timestamps/timestamp_config.h"

#include "core/session/params.h"
#include "core/settings/setting_options.h"
#include "support/file_fixtures.h"
#include "support/session_environment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>

namespace qo {
namespace {

struct Values {
    std::string url;
    std::string user;
    std::string password;
};

void SetSettings(TQoMemorySession& session, const Values& values, bool noParams = false) {
    TSettingOptions& settings = session.GetSettingOptions();
    settings.SetTIMESTAMP_URL_TSA(values.url);
    settings.SetTIMESTAMP_USERNAME_TSA(values.user);
    settings.SetTIMESTAMP_PASSWORD_TSA(values.password);
    settings.SetTIMESTAMP_NO_PARAMS(noParams);
}

void SetParameters(TQoMemorySession& session, const Values& values) {
    TParamsEx& params = session.ParamsEx();
    params.SetValue("UrlTSA", values.url);
    params.SetValue("UsernameTSA", values.user);
    params.SetValue("PasswordTSA", values.password);
}

class TimestampConfigTest : public testing::Test {
protected:
    void Settings(const Values& values) { SetSettings(session_, values); }
    void Parameters(const Values& values) { SetParameters(session_, values); }
    bool Ask(TTimestampConfig& config, bool askPersist, bool& persist) {
        return GetTimestampConfig(session_, config, askPersist, persist, {});
    }

    test::SessionEnvironment environment_;
    TQoMemorySession& session_ = environment_.Session();
    test::FakeUiPort& ui_ = environment_.Ui();
};

TEST(TimestampConfigSourcesTest, TheServiceComesFromTheFirstSourceThatDecides) {
    const Values setting{"https://tsa.setting", "utente-s", "chiave-s"};
    const Values parameter{"https://tsa.param", "", "chiave-p"};
    const struct {
        const char* what;
        Values settings;
        Values parameters;
        bool noParams;
        bool silent;
        bool biometricData;
        bool persistIn;
        std::string configUser; // what config holds on entry besides its address
        bool result;
        std::string url;
        std::string user;
        bool dialog;
    } cases[]{
        {"local clock setting",
         {"@LocalClock", "u", "p"},
         {},
         false,
         false,
         false,
         false,
         "",
         true,
         "@LocalClock",
         "",
         false},
        {"local clock setting, silent",
         {"@LOCALCLOCK", "", ""},
         {},
         false,
         true,
         false,
         false,
         "",
         true,
         "@LOCALCLOCK",
         "",
         false},
        {"a parameter address wins over the local clock",
         {"@LOCALCLOCK", "", ""},
         parameter,
         false,
         false,
         false,
         false,
         "",
         true,
         "https://tsa.param",
         "",
         false},
        {"silent: all three from the parameters", setting, parameter, false, true, false, false, "", true,
         "https://tsa.param", "", false},
        {"silent: all three from the settings",
         setting,
         {},
         false,
         true,
         false,
         false,
         "",
         true,
         "https://tsa.setting",
         "utente-s",
         false},
        {"silent without an address", {}, {}, false, true, false, false, "", false, "", "", false},
        {"silent with biometric data asks", setting, {}, false, true, true, false, "", false, "", "", true},
        {"kept values", setting, parameter, false, false, false, true, "tenuto", true, "https://tsa.kept", "tenuto",
         false},
        {"not asked again", setting, {}, true, false, false, false, "", true, "https://tsa.setting", "utente-s", false},
        {"not asked again, parameters", setting, parameter, true, false, false, false, "", true, "https://tsa.param",
         "", false},
        {"not asked again without an address", {}, {}, true, false, false, false, "", false, "", "", true},
        {"the dialog", setting, parameter, false, false, false, false, "", false, "", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::SessionEnvironment environment;
        TQoMemorySession& session = environment.Session();
        SetSettings(session, c.settings, c.noParams);
        SetParameters(session, c.parameters);
        if (c.silent) {
            test::SessionEnvironment::MakeSilent(session);
        }
        session.ParamsEx().SetValue("BiometricData", c.biometricData ? "1" : "");
        TTimestampConfig config;
        if (c.persistIn) {
            config = {"https://tsa.kept", c.configUser, "k"};
        }
        bool persist = c.persistIn;
        EXPECT_EQ(GetTimestampConfig(session, config, false, persist, {}), c.result);
        EXPECT_EQ(environment.Ui().TimestampDialogs.size(), c.dialog ? 1u : 0u);
        if (c.result) {
            EXPECT_EQ(config.Url, c.url);
            EXPECT_EQ(config.User, c.user);
        }
    }
}

TEST_F(TimestampConfigTest, ASilentSessionWithoutAnAddressSaysSoInItsLog) {
    Settings({}); // the setting's default names the product's authority
    test::SessionEnvironment::MakeSilent(session_);
    TTimestampConfig config;
    bool persist = false;
    EXPECT_FALSE(Ask(config, false, persist));
    const std::vector<std::string> log = test::SessionEnvironment::ParamsLog(session_);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Url della TSA per le marche temporali mancante.");
}

TEST_F(TimestampConfigTest, TheDialogIsFilledFromTheConfigThenTheParametersThenTheSettings) {
    Settings({"https://tsa.setting", "utente-s", "chiave-s"});
    const struct {
        const char* what;
        TTimestampConfig config;
        Values parameters;
        Values shown;
    } cases[]{
        {"config with a user",
         {"https://tsa.config", "utente-c", "chiave-c"},
         {"https://tsa.param", "p", "q"},
         {"https://tsa.config", "utente-c", "chiave-c"}},
        {"parameters",
         {"https://tsa.config", "", ""},
         {"https://tsa.param", "utente-p", "chiave-p"},
         {"https://tsa.param", "utente-p", "chiave-p"}},
        {"settings", {}, {}, {"https://tsa.setting", "utente-s", "chiave-s"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Parameters(c.parameters);
        TTimestampConfig config = c.config;
        bool persist = false;
        ui_.TimestampDialogs.clear();
        EXPECT_FALSE(Ask(config, false, persist)) << "cancelled";
        ASSERT_EQ(ui_.TimestampDialogs.size(), 1u);
        const TimestampDialogRequest& request = ui_.TimestampDialogs[0];
        EXPECT_EQ(request.Url, c.shown.url);
        EXPECT_EQ(request.User, c.shown.user);
        EXPECT_EQ(request.Password, c.shown.password);
        EXPECT_FALSE(request.AskPersist);
        EXPECT_TRUE(request.CancelAllowed);
    }
    session_.ParamsEx().SetValue("BiometricSignatureTimestampNotAllowUserCancel", "1");
    TTimestampConfig config;
    bool persist = false;
    Ask(config, true, persist);
    EXPECT_FALSE(ui_.TimestampDialogs.back().CancelAllowed);
    EXPECT_TRUE(ui_.TimestampDialogs.back().AskPersist);
}

TEST_F(TimestampConfigTest, OkKeepsTheAnswerAndCancelWritesNothing) {
    Settings({"https://tsa.setting", "utente-s", "chiave-s"});
    TTimestampConfig config;
    bool persist = false;
    EXPECT_FALSE(Ask(config, false, persist));
    EXPECT_FALSE(session_.GetSettingOptions().GetTIMESTAMP_NO_PARAMS());

    TimestampDialogAnswer answer;
    answer.ModalResult = mrOk;
    answer.Url = "https://tsa.nuovo";
    answer.User = "utente-n";
    answer.Password = "chiave-segreta-n";
    answer.NoTimestampParams = false;
    ui_.AnswerTimestampDialog(answer);
    ASSERT_TRUE(Ask(config, false, persist));
    EXPECT_EQ(config.Url, "https://tsa.nuovo");
    EXPECT_EQ(config.User, "utente-n");
    EXPECT_EQ(config.Password, "chiave-segreta-n");
    EXPECT_TRUE(persist) << "without the persist box OK keeps the values for the calls that follow";
    EXPECT_EQ(session_.GetSettingOptions().GetTIMESTAMP_URL_TSA(), "https://tsa.setting");
    EXPECT_TRUE(Ask(config, false, persist));
    EXPECT_EQ(ui_.TimestampDialogs.size(), 2u) << "kept values ask nothing";

    answer.PersistValue = false;
    answer.NoTimestampParams = true;
    ui_.AnswerTimestampDialog(answer);
    persist = false;
    ASSERT_TRUE(Ask(config, true, persist));
    EXPECT_FALSE(persist) << "the persist box decides when it is offered";
    const TSettingOptions& settings = session_.GetSettingOptions();
    EXPECT_TRUE(settings.GetTIMESTAMP_NO_PARAMS());
    EXPECT_EQ(settings.GetTIMESTAMP_URL_TSA(), "https://tsa.nuovo");
    EXPECT_EQ(settings.GetTIMESTAMP_USERNAME_TSA(), "utente-n");
    EXPECT_EQ(settings.GetTIMESTAMP_PASSWORD_TSA(), "chiave-segreta-n");
    // The password is stored in its stored form, in a file that only its owner reads.
    const std::filesystem::path hive =
        environment_.Settings().Environment().Home() / ".config/orvanta/registry/HKEY_CURRENT_USER.reg";
    const std::string stored = test::ReadFileBytes(hive);
    EXPECT_EQ(stored.find("chiave-segreta-n"), std::string::npos);
    EXPECT_NE(stored.find("\"PasswordTsa\"=\"@00@"), std::string::npos);
    struct stat status {};
    ASSERT_EQ(::stat(hive.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600);
}

TEST_F(TimestampConfigTest, TheCountButtonShowsTheCreditOrSaysItHasNone) {
    std::vector<std::string> asked;
    const TTimestampCreditEnquiry enquiry = [&](const std::string& url, const std::string& user,
                                                const std::string& password, TTimestampEnquiry& credit) {
        asked.push_back(url + "|" + user + "|" + password);
        if (user == "conosciuto") {
            credit.Name = "Conto";
            credit.Remaining = -1;
        }
    };
    ShowTimestampCredit(session_, "https://tsa", "conosciuto", "p", enquiry);
    ShowTimestampCredit(session_, "https://tsa", "ignoto", "p", enquiry);
    EXPECT_EQ(asked, (std::vector<std::string>{"https://tsa|conosciuto|p", "https://tsa|ignoto|p"}));
    ASSERT_EQ(ui_.MsgListDialogs.size(), 1u);
    ASSERT_EQ(ui_.MsgDialogs.size(), 1u);
    EXPECT_EQ(ui_.MsgDialogs[0].Text, "Impossibile rilevare informazioni sulle marche temporali residue.");

    // The dialog's request carries the handler.
    TTimestampConfig config;
    bool persist = false;
    GetTimestampConfig(session_, config, false, persist, enquiry);
    ASSERT_EQ(ui_.TimestampDialogs.size(), 1u);
    ASSERT_TRUE(ui_.TimestampDialogs[0].CountTimestamps);
    ui_.TimestampDialogs[0].CountTimestamps("https://altro", "conosciuto", "q");
    EXPECT_EQ(asked.back(), "https://altro|conosciuto|q");
}

} // namespace
} // namespace qo
