/*
 * Checks how start-up values are derived from the program file path and the shell folders, which
 * folders get created with which permissions, how the cache is cleared, and how the settings root
 * and log path are chosen. ComputeStartUpFolders fills a StartUpValues, and CreateWritableFolders
 * and ClearCacheFolder act on it. SetStartUpValues puts one into a process-wide store that
 * ExePath, SettingsRoot and LogFilePath read until ClearStartUpValues. SettingsRootFrom and
 * LogFilePathFrom turn a possibly missing stored text into a value, and DeleteOversizedLogFile
 * removes the whole log file when it is too large.
 */
#include "common/start_up_values.h"
#include "platform/shell_folders.h"
#include "support/temp_environment.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace qo {
namespace {

namespace fs = std::filesystem;
using platform::RegistryRoot;

// A program file in a temporary program folder, and the machine-wide folders moved into the temporary
// environment.
class StartUpFolders : public testing::Test {
protected:
    // Each test gets a fresh program file under opt/qoca and a machine data folder under var/lib
    // in the temporary environment. The common files folder is pointed at usr/lib.
    void SetUp() override {
        const fs::path root = test::TempEnvironment::Current().Root();
        fs::create_directories(root / "opt" / "qoca");
        std::ofstream(root / "opt" / "qoca" / "qoca") << "program";
        exePath_ = (root / "opt" / "qoca" / "qoca").string();
        machineData_ = (root / "var" / "lib").string();
        fs::create_directories(machineData_);
        platform::SetMachineFoldersForTesting(machineData_, (root / "usr" / "lib").string());
    }

    // Clears the folder overrides so that later tests see the defaults again.
    void TearDown() override { platform::SetMachineFoldersForTesting("", ""); }

    static std::string Home() { return test::TempEnvironment::Current().Home().string(); }

    std::string exePath_;
    std::string machineData_;
};

TEST_F(StartUpFolders, FollowFromTheProgramFileAndTheShellFolders) {
    const StartUpValues values = ComputeStartUpFolders(exePath_);
    // The per-product folders end with a slash, so the sub-folders below are formed by plain
    // concatenation.
    const std::string userData = Home() + "/.local/share/Quillora/";
    const std::string documents = Home() + "/Documents/Quillora/";

    EXPECT_EQ(values.ExePath, exePath_);
    EXPECT_EQ(values.ProgramName, "qoca");
    EXPECT_EQ(values.ProductTitle, "Quillora");
    EXPECT_EQ(values.SettingsRoot, RegistryRoot::CurrentUser);
    // Dropping the four characters of "qoca" leaves the program folder with its trailing slash.
    EXPECT_EQ(values.ProgramFolder, exePath_.substr(0, exePath_.size() - 4));
    EXPECT_EQ(values.UserDataFolder, userData);
    EXPECT_EQ(values.DocumentsFolder, documents);
    EXPECT_EQ(values.MachineDataFolder, machineData_ + "/Quillora/");
    EXPECT_EQ(values.UpgradesFolder, userData + "upg/");
    EXPECT_EQ(values.CacheFolder, userData + "cache/");
    EXPECT_EQ(values.CaCacheFolder, userData + "cache/ca/");
    EXPECT_EQ(values.CrlCacheFolder, userData + "cache/crl/");
    EXPECT_EQ(values.TempFolder, userData + "tmp/");
    EXPECT_EQ(values.StampsFolder, documents + "stamps/");
    EXPECT_EQ(values.CertificatesFolder, documents + "certificates/");
    // Computing the folders does not choose a log file; that is done by LogFilePathFrom.
    EXPECT_EQ(values.LogFilePath, "");
    EXPECT_TRUE(fs::is_directory(Home() + "/Documents")) << "the documents folder is created when missing";
}

TEST_F(StartUpFolders, TheProgramNameKeepsTheProgramFileExtension) {
    const std::string renamed = exePath_ + ".bin";
    fs::copy_file(exePath_, renamed);
    EXPECT_EQ(ComputeStartUpFolders(renamed).ProgramName, "qoca.bin");
    const std::string missing = exePath_ + "-gone";
    // A path with no file behind it falls back to the whole path as the program name.
    EXPECT_EQ(ComputeStartUpFolders(missing).ProgramName, missing) << "no display name: the path itself";
}

TEST_F(StartUpFolders, WritableFoldersAreCreated) {
    ::umask(022);
    // With a umask of 022 a plain creation would give 0755. The 0700 checked below therefore shows
    // that the code restricts these folders itself rather than relying on the umask.
    const StartUpValues values = ComputeStartUpFolders(exePath_);
    CreateWritableFolders(values);
    for (const std::string& folder :
         {values.TempFolder, values.UpgradesFolder, values.CacheFolder, values.CaCacheFolder, values.CrlCacheFolder,
          values.MachineDataFolder, values.StampsFolder, values.CertificatesFolder}) {
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
    }
    // The folders of the log, the caches and the temporary files are the user's alone.
    for (const std::string& folder : {values.UserDataFolder, values.TempFolder, values.UpgradesFolder,
                                      values.CacheFolder, values.CaCacheFolder, values.CrlCacheFolder}) {
        // Only the owner's read, write and search bits may be set on the user's private folders.
        EXPECT_EQ(static_cast<unsigned>(fs::status(folder).permissions()) & 0777, 0700u) << folder;
    }
}

TEST_F(StartUpFolders, ClearingTheCacheLeavesSubFolders) {
    const StartUpValues values = ComputeStartUpFolders(exePath_);
    CreateWritableFolders(values);
    for (const std::string& file : {values.CacheFolder + "a.crt", values.CacheFolder + "noext",
                                    values.CacheFolder + ".keep", values.CaCacheFolder + "ca.crt"}) {
        std::ofstream(file) << "x";
    }
    // Files directly in the cache folder are removed whether or not they have an extension. The
    // dot-file .keep stays, and the ca sub-folder keeps its file.
    ClearCacheFolder(values);
    EXPECT_FALSE(fs::exists(values.CacheFolder + "a.crt"));
    EXPECT_FALSE(fs::exists(values.CacheFolder + "noext"));
    EXPECT_TRUE(fs::exists(values.CacheFolder + ".keep"));
    EXPECT_TRUE(fs::exists(values.CaCacheFolder + "ca.crt"));

    // Empty values with no cache folder must not throw.
    EXPECT_NO_THROW(ClearCacheFolder(StartUpValues{}));
}

TEST(StartUpValuesStore, SetAndCleared) {
    StartUpValues values;
    values.ExePath = "/opt/qoca/qoca";
    values.SettingsRoot = RegistryRoot::LocalMachine;
    values.LogFilePath = "/tmp/x.log";
    SetStartUpValues(values);
    EXPECT_EQ(ExePath(), "/opt/qoca/qoca");
    EXPECT_EQ(SettingsRoot(), RegistryRoot::LocalMachine);
    EXPECT_EQ(LogFilePath(), "/tmp/x.log");
    ClearStartUpValues();
    EXPECT_EQ(ExePath(), "");
    // A cleared store falls back to the current user's hive.
    EXPECT_EQ(SettingsRoot(), RegistryRoot::CurrentUser);
    EXPECT_EQ(LogFilePath(), "");
}

TEST(StartUpValuesStore, SettingsRootFromSettingRegKey) {
    const struct {
        std::optional<std::string> value;
        RegistryRoot expected;
    } cases[] = {
        {"LocalMachine", RegistryRoot::LocalMachine},
        {"localmachine", RegistryRoot::LocalMachine},
        {"LOCALMACHINE", RegistryRoot::LocalMachine},
        {"Local Machine", RegistryRoot::CurrentUser},
        {"LocalMachine ", RegistryRoot::CurrentUser},
        {"CurrentUser", RegistryRoot::CurrentUser},
        {"", RegistryRoot::CurrentUser},
        {std::nullopt, RegistryRoot::CurrentUser},
    };
    for (const auto& c : cases) {
        // Only the exact word LocalMachine, in any letter case, selects the machine hive. Blanks
        // inside or around it, other words, an empty value and a missing value all give the
        // current user.
        EXPECT_EQ(SettingsRootFrom(c.value), c.expected) << c.value.value_or("(missing)");
    }
}

TEST(StartUpValuesStore, LogFilePathFromLogFilename) {
    StartUpValues values;
    values.UserDataFolder = "/home/u/.local/share/Quillora/";
    values.ProgramName = "qoca";
    const std::string byDefault = "/home/u/.local/share/Quillora/qoca.log";
    const struct {
        std::optional<std::string> value;
        std::string expected;
    } cases[] = {
        {std::nullopt, byDefault},
        {"", byDefault},
        {"   ", byDefault},
        {" \t ", byDefault},
        {"/var/log/q.log", "/var/log/q.log"},
        {" /var/log/q.log ", " /var/log/q.log "},
    };
    for (const auto& c : cases) {
        // Missing, empty and blank-only values give the default log in the user data folder. Any
        // other value is used as it is, surrounding blanks included.
        EXPECT_EQ(LogFilePathFrom(c.value, values), c.expected) << c.value.value_or("(missing)");
    }
    values.ProgramName = "qoca.bin";
    // The default log name drops the program name's extension: "qoca.bin" gives "qoca.log".
    EXPECT_EQ(LogFilePathFrom(std::nullopt, values), "/home/u/.local/share/Quillora/qoca.log");
    values.UserDataFolder = "";
    EXPECT_EQ(LogFilePathFrom(std::nullopt, values), "") << "no log rather than one in the current folder";
}

TEST(StartUpValuesStore, OnlyALogFileAboveTheLimitIsDeleted) {
    test::TempDir dir;
    const std::string atLimit = dir.Folder() + "at.log";
    const std::string aboveLimit = dir.Folder() + "above.log";
    std::ofstream(atLimit) << std::string(1000000, 'x');
    std::ofstream(aboveLimit) << std::string(1000001, 'x');
    // The limit is 1,000,000 bytes. A file of exactly that size is kept, one byte more gets it
    // deleted, and a missing file causes no failure.
    DeleteOversizedLogFile(atLimit);
    DeleteOversizedLogFile(aboveLimit);
    DeleteOversizedLogFile(dir.Folder() + "missing.log");
    EXPECT_TRUE(fs::exists(atLimit));
    EXPECT_FALSE(fs::exists(aboveLimit));
}

} // namespace
} // namespace qo
