/*
 * Tests the conversions of TLanguageType to translator indexes and names and back, and the default
 * language read from the locale variables. It also tests how TLangManager stores the choice in the
 * current-user hive and the lifetime of the shell command list. The fixture deletes the hive file
 * and sets a German locale before each test, so a test starts with no stored choice and a default
 * that differs from the English fallback.
 */
#include "app/lang_manager.h"

#include "platform/registry_hive.h"
#include "support/file_fixtures.h"
#include "support/program_log_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace qo {
namespace {

// Key under which the manager keeps its "Language" value; the tests read and write it directly
// through hive_.
constexpr char kProductKey[] = "Software\\Orvanta\\Quillora";

// A null value removes the variable and an empty one sets it to "", so a case can tell unset from
// empty. All three are set on every call, so nothing carries over from the previous case.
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
    // A value outside the enum maps to index 128 and to an empty name.
    EXPECT_EQ(LanguageToTranslatorIndex(static_cast<TLanguageType>(255)), 128);
    EXPECT_EQ(LanguageToName(ltPortuguese), "ltPortuguese");
    EXPECT_EQ(LanguageToName(static_cast<TLanguageType>(255)), "");
    // Only the full member name with its lt prefix is accepted, in any letter case.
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
    // Languages without a member, such as Dutch, and the C locale fall back to English; the
    // territory, codeset and @ modifier are ignored.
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
        // Unset variables print as "-" so that a failing case can be identified.
        EXPECT_EQ(DefaultLanguageFromLocale(), c.expected)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " "
            << (c.lang ? c.lang : "-");
    }
}

class LangManagerTest : public testing::Test {
protected:
    void SetUp() override {
        SetLocale(nullptr, nullptr, "de_DE.UTF-8");
        std::filesystem::remove(hive_.File());
    }
    platform::RegistryHive hive_ = platform::OpenHive(platform::RegistryRoot::CurrentUser);
    TLangManager manager_;
};

TEST_F(LangManagerTest, WithoutStoredChoiceTheLocaleDecides) {
    EXPECT_EQ(manager_.ReadLanguage(), ltGerman);
    SetLocale(nullptr, nullptr, "nl_NL.UTF-8");
    // ReadLanguage is expected to look at the locale again on each call rather than keep the first
    // answer.
    EXPECT_EQ(manager_.ReadLanguage(), ltEnglish);
}

TEST_F(LangManagerTest, WritesAndReadsTheMemberName) {
    manager_.WriteLanguage(ltSpanish);
    // The stored value is the member name, not an index.
    EXPECT_EQ(hive_.ReadString(kProductKey, "Language"), "ltSpanish");
    EXPECT_EQ(manager_.ReadLanguage(), ltSpanish);

    for (const char* stored : {"LTSPANISH", "ltspanish"}) {
        hive_.WriteString(kProductKey, "Language", stored);
        EXPECT_EQ(manager_.ReadLanguage(), ltSpanish) << stored;
    }
}

TEST_F(LangManagerTest, UnknownOrEmptyStoredNameCountsAsNone) {
    // A number is not taken as an index, so "5" falls back to the locale like an unknown name.
    for (const char* stored : {"ltKlingon", "", "5"}) {
        hive_.WriteString(kProductKey, "Language", stored);
        EXPECT_EQ(manager_.ReadLanguage(), ltGerman) << stored;
    }
}

TEST_F(LangManagerTest, RefusedWriteIsLoggedAndKeepsTheHive) {
    test::ScopedProgramLog log;
    std::filesystem::create_directories(hive_.File().parent_path());
    // A file that is not a registry export makes reading fall back to the locale. Writing must not
    // throw, must leave the bytes unchanged and must log the refused language.
    test::WriteFileBytes(hive_.File(), "this is no registry export\n");

    EXPECT_EQ(manager_.ReadLanguage(), ltGerman);
    EXPECT_NO_THROW(manager_.WriteLanguage(ltFrench));
    EXPECT_EQ(test::ReadFileBytes(hive_.File()), "this is no registry export\n");
    EXPECT_NE(log.Content().find("TLangManager.WriteLanguage - Language=ltFrench not stored"), std::string::npos)
        << log.Content();
}

TEST_F(LangManagerTest, ShellCommandListAndItsLanguage) {
    EXPECT_EQ(ShellExtCommands(), nullptr);
    StartUpShellExtCommands();
    auto* commands = ShellExtCommands();
    ASSERT_NE(commands, nullptr);
    // Expected kinds in list order, which is not sorted; only kind 8 carries ".pdf" and a false
    // Flag.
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

    // With no stored choice, the list reports the German locale default; SetLanguage is expected
    // to write through to the hive.
    EXPECT_EQ(commands->Language(), ltGerman);
    commands->SetLanguage(ltPortuguese);
    EXPECT_EQ(commands->Language(), ltPortuguese);
    EXPECT_EQ(hive_.ReadString(kProductKey, "Language"), "ltPortuguese");

    ShutDownShellExtCommands();
    EXPECT_EQ(ShellExtCommands(), nullptr);
}

} // namespace
} // namespace qo
