/*
 * Exercises SettingsModuleStartUp and SettingsModuleShutDown against a temporary home and a fake
 * program file. Start-up does several things: it fixes the program name and folder and picks the
 * settings root from the machine's SettingRegKey. It opens the log, creates data and document
 * folders, and stores records such as InUSB, PathApp and a MuiCache entry in the user hive.
 * Shut-down empties files from the cache folder and clears the cached values. The fixture points
 * the program path at the fake file before each test and afterwards resets the program-path and
 * system-file hooks.
 */
#include "core/settings/settings_module.h"

#include "common/program_log.h"
#include "common/start_up_values.h"
#include "platform/program_file.h"
#include "platform/registry_hive.h"
#include "platform/removable_drive.h"
#include "support/file_fixtures.h"
#include "support/temp_environment.h"

#include <gtest/gtest.h>

#include <chrono>

namespace qo {
namespace {

namespace fs = std::filesystem;
using platform::OpenHive;
using platform::RegistryRoot;

constexpr char kProgramKey[] = "Software\\Orvanta\\Quillora\\qoca";

class SettingsModuleTest : public testing::Test {
protected:
    // The folders are derived from the root and home of the TempEnvironment that is current when
    // the fixture is built.
    SettingsModuleTest() {
        programFolder_ = test::TempEnvironment::Current().Root() / "opt" / "qoca";
        test::WriteFileBytes(programFolder_ / "qoca", "program");
        platform::SetProgramFilePathForTesting((programFolder_ / "qoca").string());
        dataFolder_ = test::TempEnvironment::Current().Home() / ".local" / "share" / "Quillora";
    }
    // Shuts the module down even after a failed assertion and clears both hooks, so the next test
    // does not inherit a program path or fake system files.
    ~SettingsModuleTest() override {
        SettingsModuleShutDown();
        platform::SetProgramFilePathForTesting("");
        platform::SetSystemFilesForTesting("", "");
    }

    fs::path programFolder_;
    fs::path dataFolder_;
};

TEST_F(SettingsModuleTest, StartUpFixesValuesFoldersAndRecordsThenShutDownClearsTheCache) {
    // A log of exactly the size cap is kept; the run's lines go after it.
    test::WriteFileBytes(dataFolder_ / "qoca.log", std::string(kLogFileSizeLimit, 'x'));

    SettingsModuleStartUp();

    EXPECT_EQ(ProgramName(), "qoca");
    // The folder carries a trailing slash, the same form that is stored in PathApp below.
    EXPECT_EQ(ProgramFolder(), programFolder_.string() + "/");
    EXPECT_EQ(SettingsRoot(), RegistryRoot::CurrentUser);
    EXPECT_EQ(LogFilePath(), (dataFolder_ / "qoca.log").string());
    for (const char* folder : {"tmp", "upg", "cache/ca", "cache/crl"}) {
        EXPECT_TRUE(fs::is_directory(dataFolder_ / folder)) << folder;
    }
    const fs::path documents = test::TempEnvironment::Current().Home() / "Documents" / "Quillora";
    EXPECT_TRUE(fs::is_directory(documents / "stamps"));
    EXPECT_TRUE(fs::is_directory(documents / "certificates"));

    const auto user = OpenHive(RegistryRoot::CurrentUser);
    EXPECT_EQ(user.ReadString(kProgramKey, "InUSB"), "0");
    EXPECT_EQ(user.ReadString(kProgramKey, "PathApp"), programFolder_.string() + "/");
    // With the program on a fixed drive, PathAppUSB is not written at all.
    EXPECT_FALSE(user.ReadString(kProgramKey, "PathAppUSB"));
    EXPECT_EQ(user.ReadString("Software\\Microsoft\\Windows\\ShellNoRoam\\MuiCache", ExePath()), "Quillora");

    const std::string log = test::ReadFileBytes(dataFolder_ / "qoca.log");
    // A log of exactly kLogFileSizeLimit bytes is kept intact; the machine-values test shows that
    // one byte more gets it deleted.
    EXPECT_EQ(log.substr(0, kLogFileSizeLimit), std::string(kLogFileSizeLimit, 'x'));
    // An empty SettingRegKey is logged because no machine value was set in this test.
    EXPECT_NE(log.find(" - SettingRegKey=\n"), std::string::npos);

    test::WriteFileBytes(dataFolder_ / "cache" / "answer.xml", "a");
    test::WriteFileBytes(dataFolder_ / "cache" / "ca" / "root.cer", "b");
    // Shut-down deletes files lying directly in the cache folder but keeps the contents of its
    // subfolders; it also removes the log lock and empties the program folder value.
    SettingsModuleShutDown();

    EXPECT_FALSE(fs::exists(dataFolder_ / "cache" / "answer.xml"));
    EXPECT_TRUE(fs::exists(dataFolder_ / "cache" / "ca" / "root.cer"));
    EXPECT_FALSE(LogLockExists());
    EXPECT_TRUE(ProgramFolder().empty());
}

TEST_F(SettingsModuleTest, ALaterStartRewritesNoRecordThatIsAlreadyStored) {
    SettingsModuleStartUp();
    SettingsModuleShutDown();
    // An old time stamp on the hive shows whether anything wrote it again.
    const fs::path hive = platform::HiveFile(RegistryRoot::CurrentUser);
    // Pushing the hive's write time a year back means any rewrite during the next start would show
    // up as a changed time.
    const fs::file_time_type longAgo = fs::last_write_time(hive) - std::chrono::hours(24 * 365);
    fs::last_write_time(hive, longAgo);

    SettingsModuleStartUp();
    EXPECT_EQ(fs::last_write_time(hive), longAgo) << "the hive was rewritten, though nothing in it changed";

    // A record that differs is written again.
    OpenHive(RegistryRoot::CurrentUser).WriteString(kProgramKey, "PathApp", "/moved/");
    SettingsModuleShutDown();
    SettingsModuleStartUp();
    EXPECT_EQ(OpenHive(RegistryRoot::CurrentUser).ReadString(kProgramKey, "PathApp"), programFolder_.string() + "/");
}

TEST_F(SettingsModuleTest, MachineValuesChooseRootAndLogFile) {
    test::WriteFileBytes(dataFolder_ / "qoca.log", std::string(kLogFileSizeLimit + 1, 'x'));
    // SettingRegKey is read from the machine hive, and the value "localmachine" selects the
    // LocalMachine root.
    OpenHive(RegistryRoot::LocalMachine).WriteString(kProgramKey, "SettingRegKey", "localmachine");
    SettingsModuleStartUp();
    EXPECT_EQ(SettingsRoot(), RegistryRoot::LocalMachine);
    const std::string log = test::ReadFileBytes(dataFolder_ / "qoca.log");
    EXPECT_EQ(log.find('x'), std::string::npos) << "an oversized log is deleted before the first line";
    EXPECT_NE(log.find(" - SettingRegKey=localmachine\n"), std::string::npos);
    SettingsModuleShutDown();

    // "LogFilename" lives under the settings root; blanks only mean the default file.
    const fs::path ownLog = test::TempEnvironment::Current().Root() / "logs" / "own.log";
    OpenHive(RegistryRoot::LocalMachine).WriteString(kProgramKey, "LogFilename", ownLog.string());
    SettingsModuleStartUp();
    EXPECT_EQ(LogFilePath(), ownLog.string());
    SettingsModuleShutDown();

    OpenHive(RegistryRoot::LocalMachine).WriteString(kProgramKey, "LogFilename", "   ");
    // "Local Machine" with a space is not recognised, so the root falls back to CurrentUser; a
    // LogFilename of only spaces gives the default log path.
    OpenHive(RegistryRoot::LocalMachine).WriteString(kProgramKey, "SettingRegKey", "Local Machine");
    SettingsModuleStartUp();
    EXPECT_EQ(SettingsRoot(), RegistryRoot::CurrentUser);
    EXPECT_EQ(LogFilePath(), (dataFolder_ / "qoca.log").string());
}

TEST_F(SettingsModuleTest, ProgramOnRemovableDriveIsRecordedAsSuch) {
    const fs::path root = test::TempEnvironment::Current().Root();
    // Builds a fake sysfs tree: a disk whose removable flag is 1, with a partition reached through
    // the dev/block link named by its device number, and a mountinfo line that mounts that device
    // at the root.
    const fs::path disk = root / "sys" / "devices" / "platform" / "mmc0" / "block" / "mmcblk0";
    test::WriteFileBytes(disk / "removable", "1\n");
    test::WriteFileBytes(disk / "mmcblk0p1" / "partition", "1\n");
    fs::create_directories(root / "sys" / "dev" / "block");
    fs::create_directory_symlink("../../devices/platform/mmc0/block/mmcblk0/mmcblk0p1",
                                 root / "sys" / "dev" / "block" / "179:1");
    test::WriteFileBytes(root / "mountinfo", "31 1 179:1 / / rw - vfat /dev/mmcblk0p1 rw\n");
    platform::SetSystemFilesForTesting((root / "mountinfo").string(), (root / "sys").string());
    // An earlier PathApp is planted to show that a start from a removable drive writes PathAppUSB
    // and leaves PathApp unchanged.
    OpenHive(RegistryRoot::CurrentUser).WriteString(kProgramKey, "PathApp", "/earlier/");

    SettingsModuleStartUp();

    const auto user = OpenHive(RegistryRoot::CurrentUser);
    EXPECT_EQ(user.ReadString(kProgramKey, "InUSB"), "1");
    EXPECT_EQ(user.ReadString(kProgramKey, "PathAppUSB"), programFolder_.string() + "/");
    EXPECT_EQ(user.ReadString(kProgramKey, "PathApp"), "/earlier/");
}

TEST_F(SettingsModuleTest, AUserHiveThatRefusesTheRecordsIsLoggedNotRaised) {
    // The user's hive cannot be written where a regular file stands in the way of its folder.
    test::WriteFileBytes(test::TempEnvironment::Current().Home() / ".config" / "orvanta", "in the way");
    // Runs twice: once without a data folder, where start-up must create the log, and once with an
    // existing empty log.
    for (const bool firstRun : {true, false}) {
        SCOPED_TRACE(firstRun ? "first run: no data folder yet" : "a log from an earlier run");
        fs::remove_all(dataFolder_);
        if (!firstRun) {
            test::WriteFileBytes(dataFolder_ / "qoca.log", "");
        }
        // Start-up must not throw; each refused record write is logged as an Error line naming the
        // record, and logging continues through SettingRegKey.
        ASSERT_NO_THROW(SettingsModuleStartUp());
        const std::string log = test::ReadFileBytes(dataFolder_ / "qoca.log");
        EXPECT_NE(log.find(" - Error: InUSB: "), std::string::npos);
        EXPECT_NE(log.find(" - Error: MuiCache: "), std::string::npos);
        EXPECT_NE(log.find(" - SettingRegKey=\n"), std::string::npos);
        SettingsModuleShutDown();
    }
}

TEST_F(SettingsModuleTest, UnreadableMachineHiveCountsAsNoValues) {
    // A machine hive that cannot be parsed is treated as empty, so the defaults hold: the
    // CurrentUser root and the default log file.
    test::WriteFileBytes(platform::HiveFile(RegistryRoot::LocalMachine), "not a hive\n");
    SettingsModuleStartUp();
    EXPECT_EQ(SettingsRoot(), RegistryRoot::CurrentUser);
    EXPECT_EQ(LogFilePath(), (dataFolder_ / "qoca.log").string());
    EXPECT_NE(test::ReadFileBytes(dataFolder_ / "qoca.log").find(" - SettingRegKey=\n"), std::string::npos);
}

} // namespace
} // namespace qo
