/*
 * Tests the settings store layer: ParseStoredInteger's text-to-integer rules, JoinKeyPath, and
 * TRegIniStore over both an INI file and a registry key. A parameterised fixture builds one store
 * of each path type and can read or plant the raw stored text beside it. This lets the same cases
 * show that booleans, integers and text behave alike in either backing. Separate tests pin what
 * differs between the two: integer encoding, value kinds kept by the registry, owner-only file
 * permissions, writability checks and the exception raised when a write is refused.
 */
#include "core/settings/setting_store.h"

#include "common/qo_exception.h"
#include "platform/ini_file.h"
#include "support/temp_environment.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace qo {
namespace {

namespace fs = std::filesystem;
using platform::RegistryRoot;
using platform::RegistryValueKind;

// Accepted forms are an optional sign followed by decimal digits, or a 0x, 0X or $ prefix with hex
// digits, and the whole text must be consumed. Hex is taken as 32 unsigned bits and reinterpreted,
// so 0xFFFFFFFF gives -1, while decimal must fit a signed int, so 2147483648 fails. A leading
// space, a bare prefix or sign, a doubled sign and trailing letters all give nullopt.
TEST(ParseStoredIntegerTest, ReadsDecimalAndHexadecimalTextWithinThirtyTwoBits) {
    const struct {
        const char* text;
        std::optional<int> expected;
    } cases[] = {
        {"12", 12},
        {"-5", -5},
        {"+7", 7},
        {"0x1F", 31},
        {"0X1f", 31},
        {"$10", 16},
        {"-0x10", -16},
        {"0xFFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"0x100000000", std::nullopt},
        {"", std::nullopt},
        {"0x", std::nullopt},
        {"-", std::nullopt},
        {"12a", std::nullopt},
        {" 12", std::nullopt},
        {"true", std::nullopt},
        {"+-1", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseStoredInteger(c.text), c.expected) << c.text;
    }
}

TEST(JoinKeyPathTest, JoinsWithOneBackslash) {
    // Backslashes at either end of the base are trimmed before the join, and an empty part on
    // either side adds no separator, so no path begins, ends or doubles with a backslash.
    EXPECT_EQ(JoinKeyPath("\\Software\\Orvanta\\Quillora\\", "Expert"), "Software\\Orvanta\\Quillora\\Expert");
    EXPECT_EQ(JoinKeyPath("Software\\Orvanta", ""), "Software\\Orvanta");
    EXPECT_EQ(JoinKeyPath("", "qoca"), "qoca");
}

// One store of each path type over the same value forms.
class RegIniStoreTest : public testing::TestWithParam<TStorePathType> {
protected:
    // Both stores use the section "Section"; the registry store is rooted at CurrentUser
    // Software\Test, which is why RawText and PutRawText address Software\Test\Section directly.
    TRegIniStore Store() const {
        return GetParam() == TStorePathType::Ini ? TRegIniStore::Ini(iniFile_)
                                                 : TRegIniStore::Registry(RegistryRoot::CurrentUser, "Software\\Test");
    }

    // The value as the store's file holds it.
    std::optional<std::string> RawText(const char* key) const {
        if (GetParam() == TStorePathType::Ini) {
            // Reading through IniFile or the hive rather than the store shows the exact text the
            // store wrote, not the store's own parse of it.
            return platform::IniFile(iniFile_).ReadString("Section", key);
        }
        return platform::OpenHive(RegistryRoot::CurrentUser).ReadString("Software\\Test\\Section", key);
    }

    // Planted values are plain strings, which lets the cases feed forms the store itself would
    // never write, such as "yes" or "4 2".
    void PutRawText(const char* key, const char* text) const {
        if (GetParam() == TStorePathType::Ini) {
            platform::IniFile(iniFile_).WriteString("Section", key, text);
        } else {
            platform::OpenHive(RegistryRoot::CurrentUser).WriteString("Software\\Test\\Section", key, text);
        }
    }

    test::TempEnvironment environment_;
    // Relies on environment_ being declared before iniFile_: members are initialised in
    // declaration order, so Root() is usable when this path is built.
    fs::path iniFile_ = environment_.Root() / "settings.ini";
};

TEST_P(RegIniStoreTest, MissingStoreSectionOrKeyReadsTheDefault) {
    const TRegIniStore store = Store();
    EXPECT_EQ(store.ReadString("Section", "Key", "def"), "def");
    EXPECT_EQ(store.ReadInteger("Section", "Key", 17), 17);
    EXPECT_TRUE(store.ReadBool("Section", "Key", true));
    // A sibling key in the same section must not answer a read of Key, and a read from a section
    // that does not exist also returns the default.
    PutRawText("Other", "x");
    EXPECT_EQ(store.ReadString("Section", "Key", "def"), "def");
    EXPECT_EQ(store.ReadString("Missing", "Other", "def"), "def");
}

TEST_P(RegIniStoreTest, BooleansAreWrittenAsOneOrZeroAndReadAsNumbers) {
    TRegIniStore store = Store();
    store.WriteBool("Section", "On", true);
    store.WriteBool("Section", "Off", false);
    EXPECT_EQ(RawText("On"), "1");
    EXPECT_EQ(RawText("Off"), "0");
    EXPECT_TRUE(store.ReadBool("Section", "On", false));
    EXPECT_FALSE(store.ReadBool("Section", "Off", true));

    // ReadBool reads the value as an integer and treats any nonzero number as true. Text that does
    // not parse falls back to the default. So "yes" with a default of true reads true, while
    // "true" with a default of false reads false.
    const struct {
        const char* text;
        bool defaultValue;
        bool expected;
    } cases[] = {{"2", false, true},     {"-1", false, true}, {"0", true, false},
                 {"true", false, false}, {"yes", true, true}, {"", true, true}};
    for (const auto& c : cases) {
        PutRawText("Flag", c.text);
        EXPECT_EQ(store.ReadBool("Section", "Flag", c.defaultValue), c.expected) << c.text;
    }
}

TEST_P(RegIniStoreTest, IntegersReadFromTextAndAWordReadsTheDefault) {
    TRegIniStore store = Store();
    const struct {
        const char* text;
        int expected;
    } cases[] = {{"42", 42}, {"-7", -7}, {"0x10", 16}, {"abc", 5}, {"4 2", 5}};
    for (const auto& c : cases) {
        PutRawText("Number", c.text);
        EXPECT_EQ(store.ReadInteger("Section", "Number", 5), c.expected) << c.text;
    }
}

TEST_P(RegIniStoreTest, TextIsWrittenAndReadUnchanged) {
    TRegIniStore store = Store();
    // A path with a space and a non-ASCII letter checks that neither backing quotes, escapes or
    // re-encodes the text.
    store.WriteString("Section", "Text", "C:/a b/é");
    EXPECT_EQ(RawText("Text"), "C:/a b/é");
    EXPECT_EQ(store.ReadString("Section", "Text", "def"), "C:/a b/é");
}

INSTANTIATE_TEST_SUITE_P(BothPathTypes, RegIniStoreTest, testing::Values(TStorePathType::Ini, TStorePathType::Registry),
                         [](const auto& info) { return info.param == TStorePathType::Ini ? "Ini" : "Registry"; });

// INI files hold integers as decimal text, so -12 is stored as the string "-12" and parsed back on
// read.
TEST(RegIniStoreFormsTest, IntegersAreDecimalTextInIniFiles) {
    test::TempEnvironment environment;
    const fs::path file = environment.Root() / "settings.ini";
    TRegIniStore store = TRegIniStore::Ini(file);
    store.WriteInteger("Section", "Number", -12);
    EXPECT_EQ(platform::IniFile(file).ReadString("Section", "Number"), "-12");
    EXPECT_EQ(store.ReadInteger("Section", "Number", 0), -12);
}

// A new registry integer becomes a DWORD, -1 being stored as 0xFFFFFFFF and read back as -1. A
// value that already exists as text keeps its kind and receives the decimal text instead.
TEST(RegIniStoreFormsTest, IntegersAreNumbersInTheRegistryUnlessTheValueIsText) {
    test::TempEnvironment environment;
    TRegIniStore store = TRegIniStore::Registry(RegistryRoot::CurrentUser, "Software\\Test");
    store.WriteInteger("Section", "Number", -1);
    const platform::RegistryHive hive = platform::OpenHive(RegistryRoot::CurrentUser);
    EXPECT_EQ(hive.ValueKind("Software\\Test\\Section", "Number"), RegistryValueKind::Dword);
    EXPECT_EQ(hive.ReadDword("Software\\Test\\Section", "Number"), 0xFFFFFFFFu);
    EXPECT_EQ(store.ReadInteger("Section", "Number", 0), -1);

    // An administrator wrote this one as text: it stays text.
    platform::OpenHive(RegistryRoot::CurrentUser).WriteString("Software\\Test\\Section", "Text", "5");
    // WriteInteger looks at the kind already stored before deciding whether to write a DWORD or a
    // string.
    store.WriteInteger("Section", "Text", 7);
    EXPECT_EQ(hive.ValueKind("Software\\Test\\Section", "Text"), RegistryValueKind::String);
    EXPECT_EQ(hive.ReadString("Software\\Test\\Section", "Text"), "7");
    EXPECT_EQ(store.ReadInteger("Section", "Text", 0), 7);
}

TEST(RegIniStoreFormsTest, ANumberReadAsTextReadsTheDefault) {
    test::TempEnvironment environment;
    TRegIniStore store = TRegIniStore::Registry(RegistryRoot::CurrentUser, "Software\\Test");
    store.WriteInteger("Section", "Number", 3);
    // ReadString does not turn a DWORD into text, so it returns the default, whereas ReadBool
    // reads the DWORD as a number and 3 is nonzero.
    EXPECT_EQ(store.ReadString("Section", "Number", "def"), "def");
    EXPECT_TRUE(store.ReadBool("Section", "Number", false));
}

TEST(RegIniStoreFormsTest, AnEmptySectionAddressesTheStoreKeyItself) {
    test::TempEnvironment environment;
    // The backslashes around the key path are trimmed as in JoinKeyPath, and an empty section with
    // an empty key addresses the default value of Software\Test itself.
    TRegIniStore store = TRegIniStore::Registry(RegistryRoot::CurrentUser, "\\Software\\Test\\");
    store.WriteString("", "", "/opt/qoca/qoca");
    EXPECT_EQ(platform::OpenHive(RegistryRoot::CurrentUser).ReadString("Software\\Test", ""), "/opt/qoca/qoca");
    EXPECT_EQ(store.ReadString("", "", ""), "/opt/qoca/qoca");
}

TEST(RegIniStoreFilesTest, IniFilesAreMadeForTheirOwnerOnly) {
    test::TempEnvironment environment;
    const fs::path file = environment.Root() / "new.ini";
    TRegIniStore::Ini(file).WriteString("Section", "Key", "v");
    struct stat status {};
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    // Only the permission bits are compared; 0600 is read and write for the owner and nothing for
    // group or others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(RegIniStoreFilesTest, RestrictToOwnerTakesTheRightsOfOthersFromAnIniFile) {
    test::TempEnvironment environment;
    const fs::path file = environment.Root() / "shared.ini";
    std::ofstream(file) << "[Section]\nKey=v\n";
    fs::permissions(file, fs::perms(0644));
    // RestrictToOwner reports success and narrows an existing 0644 file to 0600 without touching
    // its contents.
    EXPECT_TRUE(TRegIniStore::Ini(file).RestrictToOwner());
    EXPECT_EQ(static_cast<unsigned>(fs::status(file).permissions()) & 0777, 0600u);
}

// IsWritable accepts a missing file, even under folders that do not exist yet, and an existing
// regular file. It refuses a path whose parent is a regular file and a path that is itself a
// folder.
TEST(RegIniStoreFilesTest, IsWritableLooksAtTheFileAndTheFolderThatReceivesIt) {
    test::TempEnvironment environment;
    const fs::path plainFile = environment.Root() / "plain";
    std::ofstream(plainFile) << "x";

    EXPECT_TRUE(TRegIniStore::Ini(environment.Root() / "absent.ini").IsWritable());
    EXPECT_TRUE(TRegIniStore::Ini(environment.Root() / "new/folders/absent.ini").IsWritable());
    EXPECT_TRUE(TRegIniStore::Ini(plainFile).IsWritable());
    // A path through a regular file can never be written, whoever runs the test.
    EXPECT_FALSE(TRegIniStore::Ini(plainFile / "qosign.ini").IsWritable());
    EXPECT_FALSE(TRegIniStore::Ini(environment.Root()).IsWritable());

    EXPECT_TRUE(TRegIniStore::Registry(RegistryRoot::CurrentUser, "Software").IsWritable());
    // Replacing the machine configuration folder with a regular file makes the LocalMachine store
    // unwritable, while the CurrentUser store checked just above stays writable.
    fs::remove_all(environment.MachineConfigDir());
    std::ofstream(environment.MachineConfigDir()) << "x";
    EXPECT_FALSE(TRegIniStore::Registry(RegistryRoot::LocalMachine, "Software").IsWritable());
}

TEST(RegIniStoreFilesTest, ARefusedWriteRaises) {
    test::TempEnvironment environment;
    const fs::path plainFile = environment.Root() / "plain";
    std::ofstream(plainFile) << "x";
    TRegIniStore store = TRegIniStore::Ini(plainFile / "qosign.ini");
    // A refused write raises QOException for both text and integer values rather than being
    // ignored.
    EXPECT_THROW(store.WriteString("Section", "Key", "v"), QOException);
    EXPECT_THROW(store.WriteInteger("Section", "Key", 1), QOException);
}

} // namespace
} // namespace qo
