/*
 * Checks IniFile against settings files on disk. Sections and keys match in any case and the first
 * match wins, and a write edits or adds one line while keeping every other byte. The file's
 * encoding (Windows-1252, UTF-8 with a mark, UTF-16 with a mark) is detected and kept, and a value
 * the file could not give back is refused with a PlatformError naming the file. Each test puts
 * bytes in file_ with WriteFileBytes, acts through ini_ or a fresh IniFile, then compares the
 * bytes on disk. ini_ is built before the file exists, so its reads see bytes written after it was
 * constructed.
 */
#include "platform/ini_file.h"
#include "platform/platform_error.h"
#include "support/file_fixtures.h"
#include "support/store_problem_recorder.h"
#include "support/temp_environment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace qo::platform {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::WriteFileBytes;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;
using ::testing::ThrowsMessage;

class IniFileTest : public ::testing::Test {
protected:
    // The program folder is not created here; the missing-file test relies on the whole parent
    // path being absent.
    fs::path file_ = test::TempEnvironment::Current().Root() / "program" / "qoca_setting.ini";
    IniFile ini_{file_};
};

// Mixes the traps a lookup must handle. A key stands before any section, where no section name
// reaches it. Names and values are padded, and a second Language line is spelled in lower case.
// There is an indented comment and an empty value. General appears twice, so the later Expert line
// is shadowed by the first General.
constexpr const char* kSettings = "; qoca settings\r\n"
                                  "orphan=before any section\r\n"
                                  "[General]\r\n"
                                  "Language = ltItalian \r\n"
                                  "language=ltEnglish\r\n"
                                  "  ; Timeout=1\r\n"
                                  "\r\n"
                                  "[ Http ]\r\n"
                                  "Proxy=\r\n"
                                  "SocketTimeout=30000\r\n"
                                  "[GENERAL]\r\n"
                                  "Expert=1\r\n";

TEST_F(IniFileTest, NamesMatchInAnyCaseAndTheFirstMatchWins) {
    WriteFileBytes(file_, kSettings);
    const struct {
        const char* section;
        const char* key;
        std::optional<std::string> value;
    } cases[] = {
        {"General", "Language", "ltItalian"}, {"GENERAL", "LANGUAGE", "ltItalian"},
        {" http ", "sockettimeout", "30000"}, {"Http", "Proxy", ""},
        {"General", "Expert", std::nullopt},  {"General", "Timeout", std::nullopt},
        {"", "orphan", std::nullopt},         {"Missing", "Language", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        // ValueExists agrees with ReadString: it is true exactly when a value is read, even an
        // empty one such as Proxy.
        EXPECT_EQ(ini_.ReadString(c.section, c.key), c.value);
        EXPECT_EQ(ini_.ValueExists(c.section, c.key), c.value.has_value());
    }
    // Each section is listed once, trimmed and spelled as in its first occurrence, so [GENERAL]
    // adds nothing.
    EXPECT_THAT(ini_.Sections(), ElementsAre("General", "Http"));
    EXPECT_TRUE(ini_.SectionExists("general"));
    // Only the first General block counts and the lower-case duplicate is not listed again, so
    // neither Expert nor language appears.
    EXPECT_THAT(ini_.Keys("general"), ElementsAre("Language"));
    EXPECT_THAT(ini_.SectionValues("HTTP"), ElementsAre(Pair("Proxy", ""), Pair("SocketTimeout", "30000")));
}

TEST_F(IniFileTest, AWriteChangesOneLineAndLeavesEveryOtherByte) {
    WriteFileBytes(file_, kSettings);
    std::string expected = kSettings;

    ini_.WriteString("general", "LANGUAGE", "ltGerman");
    // "ltItalian " is 10 bytes with its trailing space. Only the value and that padding are
    // replaced, while the key's spelling, the spaces round "=" and the CRLF stay.
    expected.replace(expected.find("ltItalian "), 10, "ltGerman");
    EXPECT_EQ(ReadFileBytes(file_), expected);

    ini_.WriteString("Http", "Port", "8080");
    // Port lands at the end of the first Http block, just before [GENERAL], with the file's CRLF
    // line end.
    expected.insert(expected.find("[GENERAL]"), "Port=8080\r\n");
    EXPECT_EQ(ReadFileBytes(file_), expected);

    // A new key goes after the section's last key, not after the comment and blank line that follow it.
    ini_.WriteString("General", "Expert", "0");
    // Expert goes into the first General block even though the second [GENERAL] already holds an
    // Expert line.
    expected.insert(expected.find("  ; Timeout"), "Expert=0\r\n");
    EXPECT_EQ(ReadFileBytes(file_), expected);

    ini_.WriteString("Url", "DeviceManagerLog", "1");
    // A section found nowhere is appended at the end of the file together with its key.
    expected += "[Url]\r\nDeviceManagerLog=1\r\n";
    EXPECT_EQ(ReadFileBytes(file_), expected);
    // The new Expert=0 in the first General block now shadows the later Expert=1.
    EXPECT_EQ(ini_.ReadString("general", "expert"), "0");
}

TEST_F(IniFileTest, AFileWithoutAFinalLineEndGetsOneBeforeANewLine) {
    WriteFileBytes(file_, "[A]\nx=1");
    // The missing LF after x=1 is added first, and the new line also ends in LF like the rest of
    // the file.
    ini_.WriteString("A", "y", "2");
    EXPECT_EQ(ReadFileBytes(file_), "[A]\nx=1\ny=2\n");
    // An existing key is rewritten in place, and the final LF stays.
    ini_.WriteString("A", "y", "3");
    EXPECT_EQ(ReadFileBytes(file_), "[A]\nx=1\ny=3\n");
}

TEST_F(IniFileTest, RemovalsTakeTheKeyAndEveryOccurrenceOfTheSection) {
    WriteFileBytes(file_, kSettings);
    // Every line of the key in that section goes. If only the first were removed, the lower-case
    // language line would still read as ltEnglish.
    ini_.DeleteKey("GENERAL", "language");
    EXPECT_EQ(ini_.ReadString("General", "Language"), std::nullopt);
    // Both General blocks go, with the comment and blank line inside them; the lines before the
    // first section stay.
    ini_.EraseSection("general");
    EXPECT_EQ(ReadFileBytes(file_), "; qoca settings\r\n"
                                    "orphan=before any section\r\n"
                                    "[ Http ]\r\n"
                                    "Proxy=\r\n"
                                    "SocketTimeout=30000\r\n");
    const std::string before = ReadFileBytes(file_);
    // Removing a key or a section that is not there leaves every byte as it was.
    ini_.DeleteKey("Http", "Missing");
    ini_.EraseSection("Missing");
    EXPECT_EQ(ReadFileBytes(file_), before);
}

TEST_F(IniFileTest, AWindows1252FileIsReadAndStaysInItsEncoding) {
    WriteFileBytes(file_, "[Citt\xE0]\nNome=Perch\xE9 \x80\n");
    EXPECT_EQ(ini_.ReadString("Città", "Nome"), "Perché €");

    // The new value is encoded in Windows-1252 like the rest of the file.
    ini_.WriteString("Città", "Nome", "però");
    EXPECT_EQ(ReadFileBytes(file_), "[Citt\xE0]\nNome=per\xF2\n");
    // Text that Windows-1252 cannot hold is refused: written in UTF-8 it would read back garbled.
    EXPECT_THAT([&] { ini_.WriteString("Città", "Greco", "Ω"); },
                ThrowsMessage<PlatformError>(HasSubstr(file_.string())));
    // The refused write leaves the file exactly as before.
    EXPECT_EQ(ReadFileBytes(file_), "[Citt\xE0]\nNome=per\xF2\n");
}

// The file's text in UTF-16 with a byte-order mark, as the Windows program writes it.
std::string Utf16(std::u16string_view text, bool bigEndian) {
    // Writes the mark, then each UTF-16 code unit as two bytes in the chosen order: 'A' (0x41)
    // becomes 0x41, 0x00 little-endian and 0x00, 0x41 big-endian. A character outside the basic
    // plane, such as the emoji below, arrives as two surrogate units.
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
        const char low = static_cast<char>(unit & 0xFF);
        const char high = static_cast<char>(unit >> 8);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

TEST_F(IniFileTest, FilesThatWindowsProgramsWriteReadAsWindowsReadsThem) {
    const struct {
        const char* name;
        std::string bytes;
        const char* key;
        std::optional<std::string> value;
    } cases[] = {
        {"double quotes", "[A]\nk=\"  spaced  \"\n", "k", "  spaced  "},
        {"single quotes", "[A]\nk = 'x' \n", "k", "x"},
        {"quotes that do not match", "[A]\nk=\"x'\n", "k", "\"x'"},
        {"one quote", "[A]\nk=\"\n", "k", "\""},
        {"quotes inside", "[A]\nk=a \"b\" c\n", "k", "a \"b\" c"},
        {"UTF-16LE", Utf16(u"[A]\r\nCittà=Perù 😀\r\n", false), "città", "Perù 😀"},
        {"UTF-16BE", Utf16(u"[A]\r\nCittà=Perù\r\n", true), "CITTà", "Perù"},
        {"UTF-16 without a last line end", Utf16(u"[A]\r\nk=v", false), "k", "v"},
        {"Windows-1252", "[A]\nk=Perch\xE9 \x80\n", "k", "Perché €"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(file_, c.bytes);
        // Section "a" must find [A], and keys match in any case even for non-ASCII letters, as
        // "città" and "CITTà" show. Quotes are dropped only when the same kind stands at both ends
        // of the trimmed value.
        EXPECT_EQ(IniFile(file_).ReadString("a", c.key), c.value);
    }
}

TEST_F(IniFileTest, AWriteKeepsTheFilesEncodingOrIsRefused) {
    const struct {
        const char* name;
        std::string before;
        const char* key;
        std::string value;
        std::optional<std::string> after; // nothing: refused, the file unchanged
    } cases[] = {
        {"UTF-16LE", Utf16(u"[A]\r\nk=v\r\n", false), "k", "però", Utf16(u"[A]\r\nk=però\r\n", false)},
        {"UTF-16BE", Utf16(u"[A]\r\nk=v\r\n", true), "new", "😀", Utf16(u"[A]\r\nk=v\r\nnew=😀\r\n", true)},
        {"UTF-16 holding an unpaired surrogate", Utf16(u"[A]\r\nk=\xD800\r\n", false), "x", "1", std::nullopt},
        {"Windows-1252", "[A]\nk=\xE9\n", "x", "però €", "[A]\nk=\xE9\nx=per\xF2 \x80\n"},
        {"Windows-1252 that turns ASCII", "[A]\nk=\xE9\n", "k", "e", "[A]\nk=e\n"},
        {"Windows-1252 that would read as UTF-8", "[A]\nk=\xE9\nx=\xC3\xA9\n", "k", "e", std::nullopt},
        {"Windows-1252 cannot carry it", "[A]\nk=\xE9\n", "k", "Ω", std::nullopt},
        {"not UTF-8 into UTF-8", "[A]\nk=è\n", "x", "\xE9", std::nullopt},
        {"quotes are stored as given", "[A]\n", "k", "\"x\"", "[A]\nk=\"x\"\n"},
    };
    // The whole file must still read back after the write. Turning its only non-ASCII byte into
    // ASCII leaves a plain ASCII file. Leaving behind bytes that would then read as UTF-8 is
    // refused, as are a UTF-16 file holding a lone surrogate and a non-UTF-8 value for a UTF-8
    // file. Quotes are stored as given.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(file_, c.before);
        IniFile ini(file_);
        if (c.after) {
            ini.WriteString("A", c.key, c.value);
            EXPECT_EQ(ReadFileBytes(file_), *c.after);
        } else {
            EXPECT_THAT([&] { ini.WriteString("A", c.key, c.value); },
                        ThrowsMessage<PlatformError>(HasSubstr(file_.string())));
            // A refused write leaves the original bytes untouched.
            EXPECT_EQ(ReadFileBytes(file_), c.before);
        }
    }
}

TEST_F(IniFileTest, AUtf8FileIsWrittenInUtf8) {
    WriteFileBytes(file_, "\xEF\xBB\xBF[Città]\nNome=Perché\n");
    EXPECT_EQ(ini_.ReadString("CITTà", "nome"), "Perché");
    // The UTF-8 mark is kept when the file is rewritten.
    ini_.WriteString("Città", "Nome", "però");
    EXPECT_EQ(ReadFileBytes(file_), "\xEF\xBB\xBF[Città]\nNome=però\n");
}

TEST_F(IniFileTest, AMissingFileReadsEmptyAndTheFirstWriteCreatesIt) {
    // A missing file reads as empty, and DeleteKey on it creates nothing, not even the program
    // folder.
    EXPECT_FALSE(ini_.Exists());
    EXPECT_EQ(ini_.ReadString("General", "Language"), std::nullopt);
    EXPECT_TRUE(ini_.Sections().empty());
    ini_.DeleteKey("General", "Language");
    EXPECT_FALSE(fs::exists(file_.parent_path()));

    IniFile shared(file_, 0664);
    ::umask(022);
    // The first write creates the folder and a file holding one section, with LF line ends.
    shared.WriteString("General", "Language", "ltItalian");
    EXPECT_EQ(ReadFileBytes(file_), "[General]\nLanguage=ltItalian\n");
    struct stat info;
    ASSERT_EQ(::stat(file_.c_str(), &info), 0);
    // The mode given to IniFile is masked by the process umask: 0664 under 022 gives 0644.
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(IniFileTest, WhatTheFileCouldNotGiveBackIsRefused) {
    WriteFileBytes(file_, "[A]\nx=1\n");
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"A", "x", "two\nlines"}, {"A", "x=y", "1"}, {"A", ";x", "1"}, {"A", "[x", "1"},
        {"A", " ", "1"},          {"A]", "x", "1"},  {"", "x", "1"},   {"A\r", "x", "1"},
    };
    // Each case would read back differently or not at all. A line break splits the value, and "="
    // in a key ends the key early. A leading ";" or "[" makes a comment or a section header. A
    // blank key or an empty section name cannot be looked up, and "]" or "\r" in a section name
    // breaks its header.
    for (const auto& c : cases) {
        EXPECT_THROW(ini_.WriteString(c.section, c.key, c.value), PlatformError) << c.section << "/" << c.key;
    }
    // None of the refused writes touched the file.
    EXPECT_EQ(ReadFileBytes(file_), "[A]\nx=1\n");
}

TEST_F(IniFileTest, AFileThatCannotBeReadReadsAsEmptyIsReportedOnceAndIsNotReplaced) {
    test::StoreProblemRecorder problems;
    // A directory at the file's path makes the file unreadable.
    fs::create_directories(file_);
    EXPECT_EQ(ini_.ReadString("A", "x"), std::nullopt);
    EXPECT_TRUE(ini_.Sections().empty());
    // Two reads produce a single report, and it names the path.
    EXPECT_THAT(problems.Take(), ElementsAre(HasSubstr(file_.string())));
    EXPECT_THAT([&] { ini_.WriteString("A", "x", "1"); },
                ThrowsMessage<PlatformError>(AllOf(HasSubstr(file_.string()), HasSubstr("not a regular file"))));
    // The directory is not replaced by a new file.
    EXPECT_TRUE(fs::is_directory(file_));
}

TEST_F(IniFileTest, TwoProcessesWritingAtOnceLoseNothing) {
    // Three child processes each write 40 distinct keys into two sections through their own
    // IniFile, so nothing but the file is shared between them.
    constexpr int kProcesses = 3;
    constexpr int kWrites = 40;
    const std::vector<int> codes = test::RunInChildProcesses(kProcesses, [&](int index) {
        IniFile ini(file_);
        for (int n = 0; n < kWrites; ++n) {
            ini.WriteString("Section" + std::to_string(n % 2), "p" + std::to_string(index) + "_" + std::to_string(n),
                            std::to_string(n));
        }
        return 0;
    });
    EXPECT_THAT(codes, ::testing::Each(0));
    // All 120 keys must survive. A write based on a stale read would drop another process's keys.
    EXPECT_EQ(ini_.Keys("Section0").size() + ini_.Keys("Section1").size(),
              static_cast<std::size_t>(kProcesses * kWrites));
    for (int index = 0; index < kProcesses; ++index) {
        for (int n = 0; n < kWrites; ++n) {
            // Keys are looked up in a different case from the one they were written in.
            EXPECT_EQ(ini_.ReadString("section" + std::to_string(n % 2),
                                      "P" + std::to_string(index) + "_" + std::to_string(n)),
                      std::to_string(n));
        }
    }
}

} // namespace
} // namespace qo::platform
