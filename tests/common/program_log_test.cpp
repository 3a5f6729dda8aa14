/*
 * Tests the program log, whose lines are written only while the log lock exists and the logging
 * switch is on. WriteLogLine enters the lock, appends a time-stamped line to the file named in the
 * start-up values, and releases the lock even when it raises. The fixture repeats the start-up
 * order: set the path, switch logging on, create the lock; it undoes these in reverse order. Texts
 * strips and checks the time stamps, and the tests cover locale separators, dropped lines, refused
 * links, short writes, file locks held by another process, reentrancy and concurrent writers.
 */
#include "common/program_log.h"
#include "common/qo_exception.h"
#include "common/start_up_values.h"
#include "platform/os_info.h"
#include "support/child_file_lock.h"
#include "support/locale_environment.h"
#include "support/temp_environment.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace qo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using std::chrono::steady_clock;
using testing::ElementsAre;

// Whether another thread can enter the log lock within the time given.
bool OtherThreadEnters(std::chrono::milliseconds within) {
    // The guard enters the lock in its constructor, so the task finishes only once the lock could
    // be taken.
    auto other = std::async(std::launch::async, [] {
        const LogLockGuard lock;
        return lock.Entered();
    });
    // A timeout gives false, but the future returned by std::async still waits for the task in its
    // destructor, so the call returns only after the other thread is done.
    return other.wait_for(within) == std::future_status::ready && other.get();
}

// The log as the settings module's start-up step leaves it: a log file in a fresh folder, the lock created
// and the logging switch on.
class ProgramLog : public testing::Test {
protected:
    void SetUp() override {
        UseLogFile(dir_.Folder() + "qoca.log");
        SetLoggingSwitch(true);
        CreateLogLock();
    }

    void TearDown() override {
        FreeLogLock();
        SetLoggingSwitch(false);
        ClearStartUpValues();
    }

    static void UseLogFile(const std::string& path) {
        StartUpValues values;
        values.LogFilePath = path;
        SetStartUpValues(values);
    }

    std::string Content() const {
        std::ifstream in(LogFilePath(), std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }

    // The texts of the lines, each checked for its time stamp and " - ".
    std::vector<std::string> Texts() const {
        // Separators other than letters and digits are escaped so that "." or "/" match only
        // themselves in the regex.
        const auto escaped = [](char c) {
            return std::string(std::isalnum(static_cast<unsigned char>(c)) ? "" : "\\") + c;
        };
        const std::string d = escaped(platform::LocaleDateSeparator());
        const std::string t = escaped(platform::LocaleTimeSeparator());
        // Lines have the form day, month, year, space, hours, minutes, seconds and milliseconds,
        // then " - " and the text.
        const std::regex line("\\d{2}" + d + "\\d{2}" + d + "\\d{4} \\d{2}" + t + "\\d{2}" + t + "\\d{2}" + t +
                              "\\d{3} - (.*)");
        std::vector<std::string> texts;
        std::istringstream in(Content());
        for (std::string text; std::getline(in, text);) {
            std::smatch match;
            EXPECT_TRUE(std::regex_match(text, match, line)) << text;
            // A line that does not match has already failed the expectation and is kept whole, so
            // the element comparisons still line up.
            texts.push_back(match.size() > 1 ? match[1].str() : text);
        }
        return texts;
    }

    test::TempDir dir_;
};

// tm_mon counts from 0 and tm_year from 1900, so 2 and 124 give "03" and "2024". The milliseconds
// are padded to three digits and follow the time separator.
TEST(LogTimeStamp, UsesTheGivenSeparatorsBetweenEveryField) {
    std::tm time{};
    time.tm_mday = 5;
    time.tm_mon = 2;
    time.tm_year = 124;
    time.tm_hour = 17;
    time.tm_min = 8;
    time.tm_sec = 9;
    EXPECT_EQ(FormatLogTimeStamp(time, 45, '.', '.'), "05.03.2024 17.08.09.045");
    EXPECT_EQ(FormatLogTimeStamp(time, 0, '/', ':'), "05/03/2024 17:08:09:000");
    EXPECT_EQ(FormatLogTimeStamp(time, 999, '-', '.'), "05-03-2024 17.08.09.999");
}

// Lines end in a bare line feed with no carriage return, even an empty line, and the file is
// created readable and writable by its owner only.
TEST_F(ProgramLog, AppendsLinesInCallOrderToAFileCreatedPrivate) {
    WriteLogLine("first");
    WriteLogLine("second");
    WriteLogLine("");
    EXPECT_THAT(Texts(), ElementsAre("first", "second", ""));
    EXPECT_EQ(Content().back(), '\n');
    EXPECT_EQ(Content().find('\r'), std::string::npos);

    struct stat info {};
    ASSERT_EQ(::stat(LogFilePath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(ProgramLog, TheTimeStampTakesTheLocaleSeparators) {
    // The Finnish locale writes dates as 31.12.2005 and times as 23.59.59.
    const auto finnish = test::CompiledLocale::Use("fi_FI", "UTF-8");
    // Compiling the locale may be impossible on the machine, in which case the test is skipped.
    if (!finnish) {
        GTEST_SKIP() << "localedef or the fi_FI locale sources are missing";
    }
    WriteLogLine("stamped");
    EXPECT_TRUE(
        std::regex_match(Content(), std::regex(R"(\d{2}\.\d{2}\.\d{4} \d{2}\.\d{2}\.\d{2}\.\d{3} - stamped\n)")))
        << Content();
}

// Line breaks and UTF-8 bytes inside the text are written as given, so one call can span several
// lines of the file.
TEST_F(ProgramLog, WritesTheTextUnchanged) {
    WriteLogLine("a\nb\r\nc");
    WriteLogLine("caffè città");
    const std::string content = Content();
    EXPECT_NE(content.find(" - a\nb\r\nc\n"), std::string::npos) << content;
    EXPECT_NE(content.find(" - caffè città\n"), std::string::npos) << content;
}

// Before CreateLogLock, after FreeLogLock, or with the switch off, a line is dropped without
// creating the file, and EnterLogLock returns false.
TEST_F(ProgramLog, LinesOutsideTheLockLifetimeOrWithTheSwitchOffAreDropped) {
    FreeLogLock();
    WriteLogLine("before start-up");
    EXPECT_FALSE(fs::exists(LogFilePath()));
    EXPECT_FALSE(EnterLogLock());

    CreateLogLock();
    WriteLogLine("during the run");
    FreeLogLock();
    WriteLogLine("after shut-down");

    CreateLogLock();
    SetLoggingSwitch(false);
    WriteLogLine("switched off");
    EXPECT_FALSE(EnterLogLock());

    EXPECT_THAT(Texts(), ElementsAre("during the run"));
}

// A missing folder is not created, nothing is raised, and the lock is left free afterwards.
TEST_F(ProgramLog, AFileThatCannotBeCreatedDropsTheLineSilently) {
    UseLogFile(dir_.Folder() + "missing/qoca.log");
    EXPECT_NO_THROW(WriteLogLine("lost"));
    EXPECT_FALSE(fs::exists(dir_.Path() / "missing"));
    EXPECT_TRUE(OtherThreadEnters(2s));
}

// Writing through a symbolic link is refused; the reason goes to stderr once for two lines, and
// the link's target keeps its content.
TEST_F(ProgramLog, ALogThatIsALinkWritesNothingThereAndSaysWhyOnce) {
    const fs::path target = dir_.Path() / "target";
    std::ofstream(target) << "kept\n";
    fs::create_symlink(target, dir_.Path() / "linked.log");
    UseLogFile(dir_.Folder() + "linked.log");
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(WriteLogLine("one"));
    EXPECT_NO_THROW(WriteLogLine("two"));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said,
              "qoca: the log file " + dir_.Folder() + "linked.log is a symbolic link; nothing is written to it\n");
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept\n");
}

TEST_F(ProgramLog, ALineCutShortLeavesTheNextOneOnALineOfItsOwn) {
    WriteLogLine("first");
    // The file may grow by 30 more bytes only: the next line is cut short as on a full disk.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, a write past the size limit fails with an error instead of ending the
    // process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = fs::file_size(LogFilePath()) + 30;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_THROW(WriteLogLine("a line much longer than the room that is left"), QOException);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    WriteLogLine("after");
    // The 30 bytes left take the 23-character time stamp, " - " and 4 text characters, so "a li"
    // is stored; the next line still starts on a line of its own.
    EXPECT_THAT(Texts(), ElementsAre("first", "a li", "after"));
}

TEST_F(ProgramLog, AWriteErrorRaisesAfterTheLockIsReleased) {
    // Every write to /dev/full fails, so the line raises; the other thread then shows the lock was
    // released first.
    UseLogFile("/dev/full");
    EXPECT_THROW(WriteLogLine("no room"), QOException);
    EXPECT_TRUE(OtherThreadEnters(2s));
}

// While another process holds a lock on the file, the write waits at least 1150 ms but under 2500
// ms and then adds the line anyway.
TEST_F(ProgramLog, AFileLockedByAnotherProcessDelaysTheLineButDoesNotLoseIt) {
    WriteLogLine("first");
    test::ChildFileLock holder(LogFilePath());
    const auto start = steady_clock::now();
    WriteLogLine("late");
    const auto waited = steady_clock::now() - start;
    EXPECT_GE(waited, 1150ms);
    EXPECT_LT(waited, 2500ms);
    EXPECT_THAT(Texts(), ElementsAre("first", "late"));
}

TEST_F(ProgramLog, AFileReleasedDuringTheWaitReceivesTheLine) {
    // The other process releases its lock after 300 ms, so the write goes through after a wait of
    // about that length.
    test::ChildFileLock holder(LogFilePath(), 300ms);
    const auto start = steady_clock::now();
    WriteLogLine("after the release");
    const auto waited = steady_clock::now() - start;
    EXPECT_GE(waited, 250ms);
    EXPECT_LT(waited, 1000ms);
    EXPECT_THAT(Texts(), ElementsAre("after the release"));
}

// Entering twice needs two leaves before another thread gets in. Writing a line while holding the
// lock enters it again, and a leave with nothing entered does no harm.
TEST_F(ProgramLog, TheLockIsReentrantWithinAThreadAndExcludesOthers) {
    ASSERT_TRUE(EnterLogLock());
    ASSERT_TRUE(EnterLogLock());
    WriteLogLine("written while held");
    auto other = std::async(std::launch::async, [] {
        const LogLockGuard lock;
        return lock.Entered();
    });
    LeaveLogLock();
    EXPECT_EQ(other.wait_for(200ms), std::future_status::timeout) << "still held once";
    LeaveLogLock();
    ASSERT_EQ(other.wait_for(2s), std::future_status::ready);
    EXPECT_TRUE(other.get());

    LeaveLogLock(); // one more than entered: nothing to leave
    EXPECT_TRUE(OtherThreadEnters(2s));
    EXPECT_THAT(Texts(), ElementsAre("written while held"));
}

// 4 threads write 100 lines of over 4000 characters each. Every line must come out whole, and each
// thread's lines must keep their numbered order, which next tracks per thread.
TEST_F(ProgramLog, LinesOfSeveralThreadsNeverInterleave) {
    constexpr int kThreads = 4;
    constexpr int kLines = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                WriteLogLine(std::string(4000, static_cast<char>('A' + t)) + " " + std::to_string(i));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    int next[kThreads] = {};
    const std::vector<std::string> texts = Texts();
    ASSERT_EQ(texts.size(), static_cast<std::size_t>(kThreads * kLines));
    for (const std::string& text : texts) {
        const int t = text[0] - 'A';
        ASSERT_TRUE(t >= 0 && t < kThreads) << text.substr(0, 20);
        EXPECT_EQ(text, std::string(4000, text[0]) + " " + std::to_string(next[t]++));
    }
}

} // namespace
} // namespace qo
