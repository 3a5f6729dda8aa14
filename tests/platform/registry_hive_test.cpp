/*
 * Tests RegistryHive, which keeps one registry root as a text file in the registry editor's export
 * format, and the functions that choose and open those files. A write reads the file as it is now,
 * changes only the lines it must and rewrites it, keeping unknown lines, comments, line endings
 * and the file's text encoding. Key and value names match in any case and keep their first
 * spelling. A malformed or unusable file reads as empty, is reported once through the problem
 * recorder and is never overwritten. The fixture points hive_ at a file in a hives folder that
 * does not exist yet, so nothing exists before the first write.
 */
#include "platform/hive_document.h"
#include "platform/platform_error.h"
#include "platform/registry_hive.h"
#include "support/file_fixtures.h"
#include "support/store_problem_recorder.h"
#include "support/temp_environment.h"

#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>
#include <variant>

namespace qo::platform {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::WriteFileBytes;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

constexpr const char* kKey = "Software\\Orvanta\\Quillora\\qoca";

class RegistryHiveTest : public ::testing::Test {
protected:
    // Because the hives folder is absent, the first write must create it, and
    // ReadsAndRemovalsNeverCreateAnything can check that it stays absent.
    fs::path file_ = test::TempEnvironment::Current().Root() / "hives" / "HKEY_CURRENT_USER.reg";
    RegistryHive hive_{file_};
};

// One text value and the exact line expected for it in the file.
struct StringCase {
    const char* name;
    const char* value;
    const char* line; // as the registry editor writes it
};

TEST_F(RegistryHiveTest, TextValuesRoundTripInTheEditorsSyntax) {
    const StringCase cases[] = {
        {"Plain", "C:/Programmi/qoca", "\"Plain\"=\"C:/Programmi/qoca\""},
        {"Escapes", "a \"b\" c\\d", "\"Escapes\"=\"a \\\"b\\\" c\\\\d\""},
        {"Quote\"In\\Name", "x", "\"Quote\\\"In\\\\Name\"=\"x\""},
        {"", "default", "@=\"default\""},
        {"Empty", "", "\"Empty\"=\"\""},
        {"Accents", "città € ✓", "\"Accents\"=\"città € ✓\""},
        // A line break cannot stand in a quoted text: it is kept as the REG_SZ bytes.
        {"Lines", "one\r\ntwo", "\"Lines\"=hex(1):6f,00,6e,00,65,00,0d,00,0a,00,74,00,77,00,6f,00,00,00"},
    };
    // Reading back through a second RegistryHive on the same file shows that the values come from
    // the file, not from state kept in hive_.
    for (const StringCase& c : cases) {
        hive_.WriteString(kKey, c.name, c.value);
    }
    const std::string text = ReadFileBytes(file_);
    const RegistryHive again(file_);
    for (const StringCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(again.ReadString(kKey, c.name), c.value);
        EXPECT_EQ(again.ValueKind(kKey, c.name), RegistryValueKind::String);
        // A text value is no dword, so ReadDword gives nothing rather than a conversion.
        EXPECT_EQ(again.ReadDword(kKey, c.name), std::nullopt);
        // Each expected line must stand whole between line breaks. For example, the empty name is
        // written as @, and quotes and backslashes gain a backslash.
        EXPECT_THAT(text, HasSubstr(std::string("\n") + c.line + "\n"));
    }
    // A new file starts with the version header and a blank line. Software comes first even though
    // nothing was written to it, because every ancestor of a written key gets its own section.
    EXPECT_TRUE(text.starts_with("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software]\n"));
}

TEST_F(RegistryHiveTest, DwordValuesRoundTripAndAreNoText) {
    // 0xFFFFFFFF checks the full unsigned range with no sign trouble.
    const std::pair<const char*, std::uint32_t> cases[] = {{"Zero", 0}, {"Answer", 42}, {"All", 0xFFFFFFFF}};
    for (const auto& [name, value] : cases) {
        hive_.WriteDword(kKey, name, value);
    }
    for (const auto& [name, value] : cases) {
        EXPECT_EQ(hive_.ReadDword(kKey, name), value);
        EXPECT_EQ(hive_.ReadString(kKey, name), std::nullopt);
        EXPECT_EQ(hive_.ValueKind(kKey, name), RegistryValueKind::Dword);
    }
    // Dwords are written as eight lowercase hex digits, so 42 becomes 0000002a.
    EXPECT_THAT(ReadFileBytes(file_), HasSubstr("\n\"Answer\"=dword:0000002a\n\"All\"=dword:ffffffff\n"));

    // A value of another type under the same name is replaced in place.
    hive_.WriteString(kKey, "answer", "42");
    // The lowercase "answer" matched Answer, so the value is now text under the first spelling,
    // and the dword is gone.
    EXPECT_EQ(hive_.ReadDword(kKey, "Answer"), std::nullopt);
    EXPECT_EQ(hive_.ReadString(kKey, "Answer"), "42");
    // The text line still sits before All, which shows the replacement kept its place.
    EXPECT_THAT(ReadFileBytes(file_), HasSubstr("\n\"Answer\"=\"42\"\n\"All\"="));
}

TEST_F(RegistryHiveTest, NamesMatchInAnyCaseAndKeepTheirFirstSpelling) {
    hive_.WriteString("Software\\Orvanta\\Quillora", "InUSB", "0");
    hive_.WriteString("SOFTWARE\\orvanta\\QUILLORA", "inusb", "1");
    // Leading and trailing backslashes in a key path are ignored.
    hive_.WriteDword("\\software\\ORVANTA\\quillora\\", "PathApp", 7);

    // The second write replaced the first despite the differing case in key and value.
    EXPECT_EQ(hive_.ReadString("software\\Orvanta\\quillora", "INUSB"), "1");
    EXPECT_EQ(hive_.ReadDword("Software\\Orvanta\\Quillora", "pathapp"), 7u);
    // Names keep the spelling of their first write and list in the order they were written.
    EXPECT_THAT(hive_.ValueNames("SOFTWARE\\ORVANTA\\QUILLORA"), ElementsAre("InUSB", "PathApp"));
    EXPECT_THAT(hive_.SubKeys("software"), ElementsAre("Orvanta"));
    EXPECT_TRUE(hive_.KeyExists("SOFTWARE\\orvanta"));
    EXPECT_FALSE(hive_.KeyExists("Software\\Other"));
    // Three spellings still give one section per key, in the first spelling, with LF endings and a
    // blank line after each section.
    EXPECT_EQ(ReadFileBytes(file_), "Windows Registry Editor Version 5.00\n\n"
                                    "[HKEY_CURRENT_USER\\Software]\n\n"
                                    "[HKEY_CURRENT_USER\\Software\\Orvanta]\n\n"
                                    "[HKEY_CURRENT_USER\\Software\\Orvanta\\Quillora]\n"
                                    "\"InUSB\"=\"1\"\n"
                                    "\"PathApp\"=dword:00000007\n\n");
}

TEST_F(RegistryHiveTest, OtherValueTypesSurviveRewritesByteForByte) {
    // An existing file with CRLF endings, a ';' comment line, several hex forms, a value continued
    // onto a second line by a trailing backslash, and a subkey section.
    const std::string before = "Windows Registry Editor Version 5.00\r\n"
                               "\r\n"
                               "; exported for the tests\r\n"
                               "[HKEY_CURRENT_USER\\Software\\Orvanta]\r\n"
                               "\"Blob\"=hex:01,02,ff\r\n"
                               "\"Path\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,00,00\r\n"
                               "\"List\"=hex(7):61,00,00,00,62,00,00,00,63,00,00,00,64,00,00,00,65,00,00,\\\r\n"
                               "  00,66,00,00,00,00,00\r\n"
                               "\"Big\"=hex(b):01,00,00,00,00,00,00,00\r\n"
                               "\"Old\"=\"x\"\r\n"
                               "\r\n"
                               "[HKEY_CURRENT_USER\\Software\\Orvanta\\Sub]\r\n"
                               "@=\"sub\"\r\n"
                               "\r\n";
    WriteFileBytes(file_, before);
    // A hex(7) value's kind is Other, and a hex(b) value reads as no text.
    EXPECT_EQ(hive_.ValueKind("Software\\Orvanta", "List"), RegistryValueKind::Other);
    EXPECT_EQ(hive_.ReadString("Software\\Orvanta", "Big"), std::nullopt);
    // The continued List value counts as one name.
    EXPECT_THAT(hive_.ValueNames("Software\\Orvanta"), ElementsAre("Blob", "Path", "List", "Big", "Old"));

    hive_.WriteString("Software\\Orvanta", "Old", "y");
    hive_.WriteDword("Software\\Orvanta", "New", 1);
    hive_.WriteString("Software\\Orvanta\\Sub\\Deeper", "", "deep");
    // Old changes in place, and New follows right after it as the section's last value, before its
    // blank line. Deeper is appended at the end with the file's CRLF endings, since Sub already
    // has a section.
    std::string expected = before;
    expected.replace(expected.find("\"Old\"=\"x\""), 9, "\"Old\"=\"y\"\r\n\"New\"=dword:00000001");
    expected += "[HKEY_CURRENT_USER\\Software\\Orvanta\\Sub\\Deeper]\r\n@=\"deep\"\r\n\r\n";
    EXPECT_EQ(ReadFileBytes(file_), expected);

    hive_.DeleteValue("Software\\Orvanta", "new");
    hive_.DeleteKey("software\\orvanta\\sub\\deeper");
    hive_.WriteString("Software\\Orvanta", "Old", "x");
    // Undoing the three changes, with lowercase names, must give back the original bytes, so the
    // comment, the continued line and the endings were untouched throughout.
    EXPECT_EQ(ReadFileBytes(file_), before);
}

TEST_F(RegistryHiveTest, DeletingAKeyTakesItsSubkeysAndNothingElse) {
    hive_.WriteString("A\\B", "v", "1");
    hive_.WriteString("A\\B\\C", "v", "2");
    hive_.WriteString("A\\Bee", "v", "3");
    // The lowercase path matches A\B. Its subkey C goes with it, while Bee, which only shares a
    // prefix, stays.
    hive_.DeleteKey("a\\b");
    EXPECT_FALSE(hive_.KeyExists("A\\B\\C"));
    EXPECT_FALSE(hive_.KeyExists("A\\B"));
    EXPECT_EQ(hive_.ReadString("A\\Bee", "v"), "3");
    EXPECT_THAT(hive_.SubKeys("A"), ElementsAre("Bee"));
    // A path of only a backslash names the root, which cannot be deleted.
    EXPECT_THROW(hive_.DeleteKey("\\"), PlatformError);

    // Removing what does not exist changes nothing.
    const std::string before = ReadFileBytes(file_);
    // Neither the key nor the value exists, so the file's bytes stay the same.
    hive_.DeleteKey("Nothing\\Here");
    hive_.DeleteValue("A\\Bee", "missing");
    EXPECT_EQ(ReadFileBytes(file_), before);
}

TEST_F(RegistryHiveTest, KeysImpliedByDeeperKeysExistAndListInFileOrder) {
    // Only the two deepest keys have sections, in differing case, with Zeta before Alpha.
    WriteFileBytes(file_, "Windows Registry Editor Version 5.00\n\n"
                          "[HKEY_CURRENT_USER\\Software\\Orvanta\\Zeta]\n\n"
                          "[hkey_current_user\\SOFTWARE\\orvanta\\Alpha]\n\"a\"=\"1\"\n");
    EXPECT_TRUE(hive_.KeyExists("Software"));
    // The empty path is the root and exists once the file has keys.
    EXPECT_TRUE(hive_.KeyExists(""));
    EXPECT_THAT(hive_.SubKeys(""), ElementsAre("Software"));
    // Subkeys list in file order, not sorted, and the two spellings of the parent merge into one
    // key.
    EXPECT_THAT(hive_.SubKeys("software\\orvanta"), ElementsAre("Zeta", "Alpha"));
    EXPECT_TRUE(hive_.ValueNames("Software\\Orvanta\\Zeta").empty());
}

TEST_F(RegistryHiveTest, ReadsAndRemovalsNeverCreateAnything) {
    const fs::path folder = file_.parent_path();
    EXPECT_FALSE(hive_.KeyExists("Software"));
    EXPECT_EQ(hive_.ReadString(kKey, "x"), std::nullopt);
    EXPECT_TRUE(hive_.SubKeys("").empty());
    hive_.DeleteValue(kKey, "x");
    hive_.DeleteKey(kKey);
    // None of the reads or removals created the file or its hives folder.
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(RegistryHiveTest, ANewHiveIsPrivateAndARewriteKeepsTheFilesMode) {
    hive_.WriteString(kKey, "x", "1");
    struct stat info;
    ASSERT_EQ(::stat(file_.c_str(), &info), 0);
    // A new user hive is created readable and writable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    ::chmod(file_.c_str(), 0640);
    // A rewrite keeps a mode that was changed after creation instead of resetting it.
    hive_.WriteString(kKey, "x", "2");
    ASSERT_EQ(::stat(file_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(RegistryHiveTest, AHiveExportedOnWindowsIsReadAndRewrittenInItsUtf16) {
    // The export as UTF-16 text, including a character outside the basic plane that takes a
    // surrogate pair.
    const std::u16string exported = u"Windows Registry Editor Version 5.00\r\n\r\n"
                                    u"[HKEY_CURRENT_USER\\Software\\Orvanta\\Quillora]\r\n"
                                    u"\"Città\"=\"Perù 😀\"\r\n"
                                    u"\"Count\"=dword:0000000A\r\n\r\n";
    // A little-endian byte order mark, then each unit written low byte first.
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : exported) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    WriteFileBytes(file_, bytes);
    EXPECT_EQ(hive_.ReadString("Software\\Orvanta\\Quillora", "città"), "Perù 😀");
    // The name matches in any case, and the uppercase hex digit A reads as 10.
    EXPECT_EQ(hive_.ReadDword("Software\\Orvanta\\Quillora", "count"), 10u);

    hive_.WriteDword("Software\\Orvanta\\Quillora", "Count", 11);
    // The expected file is the same bytes with Count's last digit changed from A to lowercase b,
    // so the rewrite keeps UTF-16, CRLF and every other unit.
    const std::size_t count = bytes.find(std::string("A\0\r\0", 4));
    bytes.replace(count, 2, "b\0", 2);
    EXPECT_EQ(ReadFileBytes(file_), bytes);
}

TEST_F(RegistryHiveTest, AMalformedHiveReadsAsEmptyIsReportedOnceAndIsNeverOverwritten) {
    // The loop adds kDeepestKeyPath + 1 levels, one more than allowed.
    const std::string tooDeep = "[HKEY_CURRENT_USER" + [] {
        std::string path;
        for (std::size_t level = 0; level <= kDeepestKeyPath; ++level) {
            path += "\\k";
        }
        return path;
    }() + "]\n";
    // Each malformed text is paired with the line the report must name: a missing version header,
    // a deletion section, a deleted value, an unclosed bracket, a line that is no value, a key
    // without a root, a second root in one file, and a key too deep.
    const std::pair<std::string, const char*> cases[] = {
        {"[HKEY_CURRENT_USER\\Software]\n", "line 1"},
        {"Windows Registry Editor Version 5.00\n[-HKEY_CURRENT_USER\\Software]\n", "line 2"},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\S]\n\"gone\"=-\n", "line 3"},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\S\n", "line 2"},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\S]\nnot a value\n", "line 3"},
        {"Windows Registry Editor Version 5.00\n[Software\\Orvanta]\n", "line 2"},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n[HKEY_LOCAL_MACHINE\\B]\n", "line 3"},
        {"Windows Registry Editor Version 5.00\n\n" + tooDeep, "line 3"},
    };
    test::StoreProblemRecorder problems;
    for (const auto& [text, where] : cases) {
        SCOPED_TRACE(text.substr(0, 80));
        WriteFileBytes(file_, text);
        EXPECT_EQ(hive_.ReadString("S", "n"), std::nullopt);
        EXPECT_FALSE(hive_.KeyExists("S"));
        // Reads give nothing, and the single report names the file and the line.
        EXPECT_THAT(problems.Take(), ElementsAre(AllOf(HasSubstr(file_.string()), HasSubstr(where))));
        // Writes and deletes throw the same message, and the file keeps its bytes.
        EXPECT_THAT([&] { hive_.WriteString("S", "n", "v"); },
                    ThrowsMessage<PlatformError>(AllOf(HasSubstr(file_.string()), HasSubstr(where))));
        EXPECT_THROW(hive_.DeleteKey("S"), PlatformError);
        EXPECT_EQ(ReadFileBytes(file_), text);
    }
}

TEST_F(RegistryHiveTest, AHiveThatIsAFolderReadsAsEmptyAndIsNeverReplaced) {
    test::StoreProblemRecorder problems;
    // Writing a file inside it makes the hive path a folder.
    WriteFileBytes(file_ / "inside", "kept");
    EXPECT_EQ(hive_.ReadString("S", "n"), std::nullopt);
    EXPECT_EQ(hive_.ReadDword("S", "n"), std::nullopt);
    EXPECT_THAT(problems.Take(), ElementsAre(AllOf(HasSubstr(file_.string()), HasSubstr("not a regular file"))));
    EXPECT_THAT([&] { hive_.WriteDword("S", "n", 1); },
                ThrowsMessage<PlatformError>(AllOf(HasSubstr(file_.string()), HasSubstr("not a regular file"))));
    // The folder's content survives the refused write.
    EXPECT_EQ(ReadFileBytes(file_ / "inside"), "kept");
}

// Version header, blank line and key S with CRLF endings, shared by the cases below.
constexpr const char* kHeader = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\S]\r\n";

TEST_F(RegistryHiveTest, FilesThatWindowsToolsWriteReadAsTheirImportReadsThem) {
    const struct {
        const char* name;
        std::string bytes;
        std::variant<std::string, std::uint32_t> value; // of "n" in S
        const char* skipped;                            // the line reported as skipped, if any
    } cases[] = {
        {"a '#' comment line", std::string(kHeader) + "# by hand\r\n\"n\"=\"v\"\r\n", "v", nullptr},
        {"a ';' comment after text", std::string(kHeader) + "\"n\"=\"v;w\" ; note\r\n", "v;w", nullptr},
        {"a ';' comment after a dword", std::string(kHeader) + "\"n\"=dword:0000000a;ten\r\n", 10u, nullptr},
        {"a blank after dword:", std::string(kHeader) + "\"n\"=dword: 0000000a\r\n", 10u, nullptr},
        {"a dword too long", std::string(kHeader) + "\"x\"=dword:123456789\r\n\"n\"=\"v\"\r\n", "v", "line 4"},
        {"an unknown form", std::string(kHeader) + "\"x\"=qword:1\r\n\"n\"=dword:1\r\n", 1u, "line 4"},
        {"an open quote", std::string(kHeader) + "\"n\"=\"v\"\r\n\"n\"=\"open\r\n", "v", "line 5"},
        {"a name without '='", std::string(kHeader) + "\"x\" \"y\"\r\n\"n\"=\"v\"\r\n", "v", "line 4"},
        {"a value before any key",
         "Windows Registry Editor Version 5.00\r\n\"n\"=\"early\"\r\n[HKEY_CURRENT_USER\\S]\r\n\"n\"=\"v\"\r\n", "v",
         "line 2"},
        {"an ANSI export", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\S]\r\n\"n\"=\"Citt\xE0 \x80\"\r\n", "Città €", nullptr},
    };
    // Comments after '#' or ';' and a blank after dword: are accepted. A bad line is skipped with
    // a report while later lines still count, and a REGEDIT4 file is read as Windows-1252.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::StoreProblemRecorder problems;
        WriteFileBytes(file_, c.bytes);
        const RegistryHive hive(file_);
        if (const auto* text = std::get_if<std::string>(&c.value)) {
            EXPECT_EQ(hive.ReadString("S", "n"), *text);
        } else {
            EXPECT_EQ(hive.ReadDword("S", "n"), std::get<std::uint32_t>(c.value));
        }
        // x never gets a value, whether its line was skipped or absent.
        EXPECT_EQ(hive.ReadString("S", "x"), std::nullopt);
        // A skipped line is reported with the file and its line; a clean file reports nothing.
        if (c.skipped) {
            EXPECT_THAT(problems.Take(), ElementsAre(AllOf(HasSubstr(file_.string()), HasSubstr(c.skipped))));
        } else {
            EXPECT_THAT(problems.Take(), ::testing::IsEmpty());
        }
    }
}

TEST_F(RegistryHiveTest, AWriteKeepsTheLineAroundTheValueAndTheFilesEncodingOrIsRefused) {
    // A REGEDIT4 file with one non-ASCII byte, so it is read and written as Windows-1252.
    const std::string ansi = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\S]\r\n\"n\"=\"\xE0\"\r\n";
    const struct {
        const char* name;
        std::string before;
        const char* value;                // written to "n" in S
        std::optional<std::string> after; // nothing: refused, the file unchanged
    } cases[] = {
        {"a comment after the value", std::string(kHeader) + "\"n\" = \"v\"  ; note\r\n", "w",
         std::string(kHeader) + "\"n\" = \"w\"  ; note\r\n"},
        {"a skipped line stays", std::string(kHeader) + "\"x\"=qword:1\r\n\"n\"=\"v\"\r\n", "w",
         std::string(kHeader) + "\"x\"=qword:1\r\n\"n\"=\"w\"\r\n"},
        {"Windows-1252", ansi, "però", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\S]\r\n\"n\"=\"per\xF2\"\r\n"},
        {"Windows-1252 cannot carry it", ansi, "Ω", std::nullopt},
        {"not UTF-8 in quotes", std::string(kHeader), "\xE9", std::nullopt},
        {"not UTF-8 in hex(1)", std::string(kHeader), "two\nlines \xE9", std::nullopt},
    };
    // A write replaces only the quoted value and keeps the spacing, comments and skipped lines
    // around it. Text that the file's encoding cannot carry, or input that is not valid UTF-8, is
    // refused with the file named and the file left unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(file_, c.before);
        RegistryHive hive(file_);
        if (c.after) {
            hive.WriteString("S", "n", c.value);
            EXPECT_EQ(ReadFileBytes(file_), *c.after);
            EXPECT_EQ(hive.ReadString("S", "n"), c.value);
        } else {
            EXPECT_THAT([&] { hive.WriteString("S", "n", c.value); },
                        ThrowsMessage<PlatformError>(HasSubstr(file_.string())));
            EXPECT_EQ(ReadFileBytes(file_), c.before);
        }
    }
}

TEST_F(RegistryHiveTest, KeyPathsGoAsDeepAsTheRegistryAllowsAndNoDeeper) {
    // S plus kDeepestKeyPath - 1 more levels reaches exactly kDeepestKeyPath levels.
    std::string path = "S";
    for (std::size_t level = 1; level < kDeepestKeyPath; ++level) {
        path += "\\k";
    }
    hive_.WriteDword(path, "n", 1);
    EXPECT_EQ(RegistryHive(file_).ReadDword(path, "n"), 1u);
    const std::string before = ReadFileBytes(file_);
    // One level more is refused, with the file in the message, and the file keeps its bytes.
    EXPECT_THAT([&] { hive_.WriteDword(path + "\\k", "n", 1); },
                ThrowsMessage<PlatformError>(AllOf(HasSubstr(file_.string()), HasSubstr("512"))));
    EXPECT_EQ(ReadFileBytes(file_), before);
}

TEST_F(RegistryHiveTest, ParsingTakesMemoryInProportionToTheFileHoweverDeepItsKeys) {
    // One key line as deep as allowed, with long names: a parser that keeps every key's full path needs
    // memory that grows with the square of the depth.
    std::string text = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER";
    for (std::size_t level = 0; level < kDeepestKeyPath; ++level) {
        // Each level is 100 copies of a letter plus its number, cycling through the alphabet so
        // that names differ.
        text += "\\" + std::string(100, 'a' + level % 26) + std::to_string(level);
    }
    text += "]\n\"n\"=\"v\"\n";
    const std::size_t size = text.size();
    // uordblks is the heap in use, so the difference is what ParseHive left allocated, including
    // the returned document.
    const std::size_t before = ::mallinfo2().uordblks;
    const HiveDocument hive = ParseHive(std::move(text), file_);
    const std::size_t used = ::mallinfo2().uordblks - before;
    // The document has one key more than the line has levels.
    EXPECT_EQ(hive.keys.size(), kDeepestKeyPath + 1);
    // The bound grows only linearly with the file size, which per-key full paths would exceed by
    // far at this depth.
    EXPECT_LT(used, 4 * size) << "bytes for a file of " << size;
}

TEST_F(RegistryHiveTest, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kProcesses = 3;
    constexpr int kWrites = 40;
    // Each child writes its own names and must read each back at once. A rewrite based on a stale
    // read would drop other processes' names from the final count.
    const std::vector<int> codes = test::RunInChildProcesses(kProcesses, [&](int index) {
        RegistryHive hive(file_);
        for (int n = 0; n < kWrites; ++n) {
            const std::string name = "p" + std::to_string(index) + "_" + std::to_string(n);
            hive.WriteDword(kKey, name, static_cast<std::uint32_t>(n));
            if (hive.ReadDword(kKey, name) != static_cast<std::uint32_t>(n)) {
                return 1; // a writer must see its own write at once
            }
        }
        return 0;
    });
    EXPECT_THAT(codes, ::testing::Each(0));
    // All 3 x 40 = 120 names must be present, so no write was lost.
    EXPECT_EQ(hive_.ValueNames(kKey).size(), static_cast<std::size_t>(kProcesses * kWrites));
    for (int index = 0; index < kProcesses; ++index) {
        for (int n = 0; n < kWrites; ++n) {
            EXPECT_EQ(hive_.ReadDword(kKey, "p" + std::to_string(index) + "_" + std::to_string(n)),
                      static_cast<std::uint32_t>(n));
        }
    }
}

TEST(HiveFileTest, TheUserHiveLivesInTheConfigHomeAndTheMachineHiveInTheFirstConfigDirThatHasIt) {
    const test::TempEnvironment& environment = test::TempEnvironment::Current();
    // The user hive lives under the temporary home's .config folder.
    EXPECT_EQ(HiveFile(RegistryRoot::CurrentUser),
              environment.Home() / ".config" / "orvanta" / "registry" / "HKEY_CURRENT_USER.reg");

    const fs::path first = environment.Root() / "first";
    const fs::path second = environment.Root() / "second";
    ::setenv("XDG_CONFIG_DIRS", (first.string() + ":" + second.string()).c_str(), 1);
    const fs::path below = fs::path("orvanta") / "registry" / "HKEY_LOCAL_MACHINE.reg";
    // When neither folder holds the file, the first folder in XDG_CONFIG_DIRS is chosen.
    EXPECT_EQ(HiveFile(RegistryRoot::LocalMachine), first / below);

    WriteFileBytes(second / below, "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software]\n"
                                   "\"SettingRegKey\"=\"LocalMachine\"\n");
    // Once the second folder holds the file, it is chosen over the empty first one, and OpenHive
    // reads from it.
    EXPECT_EQ(HiveFile(RegistryRoot::LocalMachine), second / below);
    EXPECT_EQ(OpenHive(RegistryRoot::LocalMachine).ReadString("software", "settingregkey"), "LocalMachine");

    // A new machine hive is readable by every user and writes its keys under its root.
    ::umask(022);
    ::setenv("XDG_CONFIG_DIRS", (environment.Root() / "new").c_str(), 1);
    RegistryHive machine = OpenHive(RegistryRoot::LocalMachine);
    machine.WriteString("Software", "x", "1");
    EXPECT_THAT(ReadFileBytes(machine.File()), HasSubstr("\n[HKEY_LOCAL_MACHINE\\Software]\n\"x\"=\"1\"\n"));
    struct stat info;
    ASSERT_EQ(::stat(machine.File().c_str(), &info), 0);
    // Under umask 022 the new machine hive gets mode 0644, unlike the 0600 of a new user hive.
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

} // namespace
} // namespace qo::platform
