/*
 * Tests how languages map to names and translator indexes, how a default language comes from the
 * locale variables, and how TLangManager keeps the chosen language in the user's hive. It also
 * tests the shell extension command list and a session's language setting, both of which build on
 * that choice. Each fixture test pins LANG to German and unsets the other two variables, so any
 * fallback to the locale gives ltGerman. TearDown shuts the command list down so that no test
 * leaves it started for the next.
 */
#include "core/session/lang_manager.h"

#include "core/session/params.h"
#include "core/session/session.h"
#include "core/settings/setting_options.h"
#include "core/settings/setting_store.h"
#include "platform/ini_file.h"
#include "platform/registry_hive.h"
#include "support/file_fixtures.h"
#include "support/settings_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace qo {
namespace {

// A null value unsets the variable rather than setting it empty, because the lookup treats an
// empty variable differently from an absent one. All three are written on every call, so each case
// replaces what the previous one left.
void SetLocale(const char* lcAll, const char* lcMessages, const char* lang) {
    auto set = [](const char* name, const char* value) {
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    };
    set("LC_ALL", lcAll);
    set("LC_MESSAGES", lcMessages);
    set("LANG", lang);
}

TEST(LanguageConversionTest, NamesAndIndexes) {
    EXPECT_EQ(LanguageToTranslatorIndex(ltItalian), 1);
    EXPECT_EQ(LanguageToTranslatorIndex(ltGerman), 6);
    // A value outside the enumeration gives index 128 here and an empty name below.
    EXPECT_EQ(LanguageToTranslatorIndex(static_cast<TLanguageType>(255)), 128);
    EXPECT_EQ(LanguageToName(ltPortuguese), "ltPortuguese");
    EXPECT_EQ(LanguageToName(static_cast<TLanguageType>(255)), "");
    // Any letter case matches, but the full member name with its "lt" prefix is needed, so
    // "Spanish" finds nothing.
    EXPECT_EQ(NameToLanguage("LTSPANISH"), ltSpanish);
    EXPECT_EQ(NameToLanguage("ltItalian"), ltItalian);
    EXPECT_EQ(NameToLanguage("Spanish"), std::nullopt);
    EXPECT_EQ(NameToLanguage(""), std::nullopt);
}

TEST(LanguageConversionTest, LocaleDefault) {
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        TLanguageType expected;
    };
    // LC_ALL is tried first, then LC_MESSAGES, then LANG, and empty ones are skipped. The code
    // before any "_", "." or "@" decides, and an unknown code such as "nl" or "C", or no variable
    // at all, gives ltEnglish. For example, "fr_CA.UTF-8@euro" yields "fr" and so ltFrench.
    const Case cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", ltGerman},
        {nullptr, nullptr, "nl_NL.UTF-8", ltEnglish},
        {nullptr, nullptr, "it_IT", ltItalian},
        {nullptr, nullptr, "fr_CA.UTF-8@euro", ltFrench},
        {nullptr, nullptr, "es", ltSpanish},
        {nullptr, nullptr, "pt_BR.UTF-8", ltPortuguese},
        {nullptr, nullptr, "C.UTF-8", ltEnglish},
        {nullptr, nullptr, nullptr, ltEnglish},
        {"", nullptr, "de_DE", ltGerman},       // an empty variable does not count
        {nullptr, "it_IT", "de_DE", ltItalian}, // the messages locale before LANG
        {"fr_FR", "it_IT", "de_DE", ltFrench},  // LC_ALL before everything
    };
    for (const auto& c : cases) {
        SetLocale(c.lcAll, c.lcMessages, c.lang);
        EXPECT_EQ(DefaultLanguageFromLocale(), c.expected)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " "
            << (c.lang ? c.lang : "-");
    }
}

class LangManagerTest : public testing::Test {
protected:
    void SetUp() override { SetLocale(nullptr, nullptr, "de_DE.UTF-8"); }
    void TearDown() override { ShutDownShellExtCommands(); }

    test::SettingsEnvironment environment_;
    platform::RegistryHive hive_ = platform::OpenHive(platform::RegistryRoot::CurrentUser);
    TLangManager manager_;
};

TEST_F(LangManagerTest, WithoutStoredChoiceTheLocaleDecides) {
    // While nothing is stored, each call reads the locale again, so changing LANG between calls
    // changes the answer.
    EXPECT_EQ(manager_.ReadLanguage(), ltGerman);
    SetLocale(nullptr, nullptr, "nl_NL.UTF-8");
    EXPECT_EQ(manager_.ReadLanguage(), ltEnglish);
}

TEST_F(LangManagerTest, WritesAndReadsTheMemberName) {
    manager_.WriteLanguage(ltSpanish);
    // The hive holds the member's name, not a number, and reading it back accepts any letter case.
    EXPECT_EQ(hive_.ReadString(kProductKeyPath, "Language"), "ltSpanish");
    EXPECT_EQ(manager_.ReadLanguage(), ltSpanish);

    for (const char* stored : {"LTSPANISH", "ltspanish"}) {
        hive_.WriteString(kProductKeyPath, "Language", stored);
        EXPECT_EQ(manager_.ReadLanguage(), ltSpanish) << stored;
    }
}

TEST_F(LangManagerTest, UnknownOrEmptyStoredNameCountsAsNone) {
    // Each of these falls back to the locale; a number such as "5" is not taken as an enumeration
    // value.
    for (const char* stored : {"ltKlingon", "", "5"}) {
        hive_.WriteString(kProductKeyPath, "Language", stored);
        EXPECT_EQ(manager_.ReadLanguage(), ltGerman) << stored;
    }
}

TEST_F(LangManagerTest, RefusedWriteIsLoggedAndKeepsTheHive) {
    // A hive file that is no registry export makes reads fall back and writes fail. The write must
    // not throw, must leave the file's bytes as they are, and must log the refused value.
    std::filesystem::create_directories(hive_.File().parent_path());
    test::WriteFileBytes(hive_.File(), "this is no registry export\n");

    EXPECT_EQ(manager_.ReadLanguage(), ltGerman);
    EXPECT_NO_THROW(manager_.WriteLanguage(ltFrench));
    EXPECT_EQ(test::ReadFileBytes(hive_.File()), "this is no registry export\n");
    EXPECT_NE(environment_.LogText().find("TLangManager.WriteLanguage - Language=ltFrench not stored"),
              std::string::npos)
        << environment_.LogText();

    // A value outside the languages is refused as well, without touching the hive.
    std::filesystem::remove(hive_.File());
    // With the file removed this write succeeds, so the check below shows that the out-of-range
    // write kept it.
    manager_.WriteLanguage(ltGerman);
    manager_.WriteLanguage(static_cast<TLanguageType>(255));
    EXPECT_EQ(hive_.ReadString(kProductKeyPath, "Language"), "ltGerman");
    EXPECT_NE(environment_.LogText().find("Language=255 is no language"), std::string::npos);
}

TEST_F(LangManagerTest, ShellCommandList) {
    // The command list exists only between StartUpShellExtCommands and ShutDownShellExtCommands;
    // outside that span the getter answers null.
    EXPECT_EQ(ShellExtCommands(), nullptr);
    StartUpShellExtCommands();
    auto* commands = ShellExtCommands();
    ASSERT_NE(commands, nullptr);
    // These are the expected kinds in list order. Only the entry of kind 8 has the ".pdf"
    // extension and a cleared flag, and each entry names the list as its owner.
    const int kinds[] = {1, 2, 3, 4, 6, 5, 8, 0, 7};
    ASSERT_EQ(commands->Count(), 9);
    for (int i = 0; i < commands->Count(); ++i) {
        const auto& command = (*commands)[i];
        EXPECT_EQ(command.Kind, kinds[i]);
        EXPECT_EQ(command.Owner, commands);
        EXPECT_EQ(command.Text, "");
        EXPECT_EQ(command.Extension, command.Kind == 8 ? ".pdf" : "");
        EXPECT_EQ(command.Flag, command.Kind != 8);
    }
    ShutDownShellExtCommands();
    EXPECT_EQ(ShellExtCommands(), nullptr);
}

// The settings' language as a session reads and writes it: in the user's hive, or on a removable drive in
// the settings store.
TEST_F(LangManagerTest, SessionLanguageInTheHive) {
    StartUpShellExtCommands();
    auto session = TQoMemorySession::Create();
    TSettingOptions& settings = session->GetSettingOptions();
    EXPECT_EQ(settings.GetGENERAL_LANGUAGE(), ltGerman);

    // Setting the language writes the hive and passes it to the started command list, whose
    // pointer is read below without a null check. The settings store is left alone.
    settings.SetGENERAL_LANGUAGE(ltPortuguese);
    EXPECT_EQ(hive_.ReadString(kProductKeyPath, "Language"), "ltPortuguese");
    EXPECT_EQ(ShellExtCommands()->Language(), ltPortuguese);
    EXPECT_EQ(settings.ReadString("General", "Language", ""), "") << "the store is not written";

    hive_.WriteString(kProductKeyPath, "Language", "ltKlingon");
    EXPECT_EQ(settings.GetGENERAL_LANGUAGE(), ltGerman);
}

TEST_F(LangManagerTest, SessionLanguageOnARemovableDrive) {
    // With the program folder on a removable drive, the ini file in that folder replaces the hive
    // for reading and writing the language.
    environment_.SetProgramFolderRemovable(true);
    StartUpShellExtCommands();
    hive_.WriteString(kProductKeyPath, "Language", "ltFrench");
    auto session = TQoMemorySession::Create();
    TSettingOptions& settings = session->GetSettingOptions();
    EXPECT_EQ(settings.GetGENERAL_LANGUAGE(), ltGerman) << "the hive does not count";

    settings.SetGENERAL_LANGUAGE(ltSpanish);
    EXPECT_EQ(settings.GetGENERAL_LANGUAGE(), ltSpanish);
    EXPECT_EQ(platform::IniFile(environment_.ProgramFolder() + "qosign.ini").ReadString("General", "Language"),
              "ltSpanish");
    EXPECT_EQ(hive_.ReadString(kProductKeyPath, "Language"), "ltFrench");

    settings.WriteString("General", "Language", "ltKlingon");
    EXPECT_EQ(settings.GetGENERAL_LANGUAGE(), ltGerman);
}

TEST_F(LangManagerTest, DeviceTextLanguage) {
    StartUpShellExtCommands();
    auto session = TQoMemorySession::Create();
    // With an empty or unrecognised code, including "IT", the index follows the setting language.
    // ltGerman comes last, so the setting is still German for the checks after the loop.
    const std::pair<TLanguageType, int> bySetting[] = {{ltItalian, 0}, {ltEnglish, 1},    {ltFrench, 3},
                                                       {ltSpanish, 4}, {ltPortuguese, 5}, {ltGerman, 2}};
    for (const auto& [language, expected] : bySetting) {
        ShellExtCommands()->SetLanguage(language);
        for (const char* code : {"", "IT", "xx"}) {
            EXPECT_EQ(GetDeviceTextLanguage(session.get(), code), expected) << language << " " << code;
        }
        EXPECT_EQ(GetDeviceTextLanguage(nullptr, ""), expected) << "a temporary session reads the same setting";
    }
    const std::pair<const char*, int> byCode[] = {{"EN", 1}, {"de", 2}, {"Fr", 3}, {"es", 4}, {"pt", 5}};
    for (const auto& [code, expected] : byCode) {
        EXPECT_EQ(GetDeviceTextLanguage(session.get(), code), expected) << code;
    }
    // The session's ExternalDeviceUILanguage parameter uses the same mapping: "pt" gives 5, while
    // "IT" falls back to the German setting and gives 2.
    session->ParamsEx().SetValue("ExternalDeviceUILanguage", "pt");
    EXPECT_EQ(session->ParamsEx().GetExternalDeviceUILanguage(), 5);
    session->ParamsEx().SetValue("ExternalDeviceUILanguage", "IT");
    EXPECT_EQ(session->ParamsEx().GetExternalDeviceUILanguage(), 2);
}

} // namespace
} // namespace qo
