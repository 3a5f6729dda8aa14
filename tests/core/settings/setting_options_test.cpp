/*
 * Tests TSettingOptions against a temporary settings environment and a fake session that supplies
 * command-line style parameters. A read takes a session parameter first, then the store's own
 * value, and then, only for stores under the user root, the shared machine key when the store has
 * nothing or holds the default. Writes go to the store and fire OnChange once each, even when
 * reentered or run from several threads or processes. Other tests cover the per-program registry
 * key, store writability, remembered message answers, the no-share flag, companion objects made
 * through SettingLinks and the static registry helpers.
 */
#include "core/settings/setting_options.h"

#include "common/digest.h"
#include "common/program_log.h"
#include "common/qo_exception.h"
#include "common/start_up_values.h"
#include "core/settings/setting_links.h"
#include "platform/ini_file.h"
#include "support/file_fixtures.h"
#include "support/settings_fixture.h"

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace qo {
namespace {

namespace fs = std::filesystem;
using platform::RegistryRoot;

// Root key of the product in both hives; every section key and the per-program "qoca" subkey hang
// below it.
constexpr char kProductKey[] = "Software\\Orvanta\\Quillora";

// For example SectionKey("Expert") gives kProductKey followed by "\\Expert".
std::string SectionKey(const char* section) {
    return std::string(kProductKey) + "\\" + section;
}

// Writes the administrator's value under the shared section key of the LocalMachine hive, which is
// the last step of the reading chain.
void PutMachineValue(const char* section, const char* key, const char* value) {
    platform::OpenHive(RegistryRoot::LocalMachine).WriteString(SectionKey(section), key, value);
}

// Where a test's settings live.
enum class Store { UserRegistry, UserProgramRegistry, MachineProgramRegistry, Ini };

// One reading-chain case: an empty optional means that source is left unwritten, and expected is
// what ReadString("Expert", "Key", "def") must return.
struct ChainCase {
    const char* name;
    Store store;
    std::optional<std::string> param;
    std::optional<std::string> stored;
    std::optional<std::string> machine;
    const char* expected;
};

class ReadingChainTest : public testing::TestWithParam<ChainCase> {};

// The store's own value for "Expert"/"Key", written where the store keeps it.
void PutStoreValue(const TSettingOptions& settings, const std::string& value) {
    // CreateStoreFile picks the ini file, the shared key or the per-program key from the store
    // kind, so the value lands where ReadString looks first.
    settings.CreateStoreFile().WriteString("Expert", "Key", value);
}

TEST_P(ReadingChainTest, ParameterThenStoreThenMachineKeyWhenTheStoreAnswersTheDefault) {
    const ChainCase& c = GetParam();
    // Only the MachineProgramRegistry case roots the settings at LocalMachine, which puts the
    // store itself beside the machine key.
    test::SettingsEnvironment environment(c.store == Store::MachineProgramRegistry ? RegistryRoot::LocalMachine
                                                                                   : RegistryRoot::CurrentUser);
    test::FakeSettingSession session;
    // Both program-registry cases map to skProgramRegistry; they differ only in the environment
    // root chosen above.
    const TStoreKind kind = c.store == Store::Ini            ? skIniFile
                            : c.store == Store::UserRegistry ? skSharedRegistry
                                                             : skProgramRegistry;
    TSettingOptions settings(&session, kind, environment.ProgramFolder() + "qoca_setting.ini");
    if (c.param) {
        // The parameter is spelled "expert.KEY" yet still answers the read of "Expert"/"Key", so
        // the ParameterWins case also shows the name is matched without regard to case.
        session.SetParam("expert.KEY", *c.param);
    }
    if (c.stored) {
        PutStoreValue(settings, *c.stored);
    }
    if (c.machine) {
        PutMachineValue("Expert", "Key", c.machine->c_str());
    }
    EXPECT_EQ(settings.ReadString("Expert", "Key", "def"), c.expected);
}

// The name generator turns each case's name into the test name, so names must stay unique and free
// of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadingChainTest,
    testing::Values(
        ChainCase{"NothingAnywhere", Store::UserRegistry, {}, {}, {}, "def"},
        ChainCase{"MachineValueWhenTheUserHasNone", Store::UserRegistry, {}, {}, "m", "m"},
        ChainCase{"MachineValueWinsOverAUserValueEqualToTheDefault", Store::UserRegistry, {}, "def", "m", "m"},
        ChainCase{"UserValueOtherThanTheDefaultWins", Store::UserRegistry, {}, "u", "m", "u"},
        ChainCase{"PerProgramStoreFallsBackToTheSharedMachineKey", Store::UserProgramRegistry, {}, {}, "m", "m"},
        ChainCase{"StoreUnderTheMachineRootHasNoFallback", Store::MachineProgramRegistry, {}, {}, "m", "def"},
        ChainCase{"IniStoreHasNoFallback", Store::Ini, {}, {}, "m", "def"},
        ChainCase{"IniValue", Store::Ini, {}, "u", {}, "u"},
        ChainCase{"ParameterWinsOverEverything", Store::UserRegistry, "p", "u", "m", "p"},
        ChainCase{"EmptyParameterIsAFoundParameter", Store::UserRegistry, "", "u", "m", ""}),
    [](const auto& info) { return info.param.name; });

TEST(ReadingChainTypesTest, BooleansAndIntegersFollowTheSameChain) {
    test::SettingsEnvironment environment;
    test::FakeSettingSession session;
    TSettingOptions settings(&session, skSharedRegistry, "");

    // A user "0" equal to the default false gives way to the administrator's "1".
    settings.WriteBool("Expert", "Flag", false);
    // The stored "0" equals the default false, so the machine "1" is taken.
    PutMachineValue("Expert", "Flag", "1");
    EXPECT_TRUE(settings.ReadBool("Expert", "Flag", false));
    // The user 0 equals the default 0, so the machine 3000 wins; after 10 is written it differs
    // from the default and the user value wins.
    settings.WriteInteger("Http", "SocketTimeout", 0);
    PutMachineValue("Http", "SocketTimeout", "3000");
    EXPECT_EQ(settings.ReadInteger("Http", "SocketTimeout", 0), 3000);
    settings.WriteInteger("Http", "SocketTimeout", 10);
    EXPECT_EQ(settings.ReadInteger("Http", "SocketTimeout", 0), 10);

    // A flag parameter is true only for "1"; an integer parameter that is no number is 0.
    session.SetParam("Expert.HttpWininetMode", "1");
    session.SetParam("Expert.Other", "yes");
    session.SetParam("Http.ReceiveTimeout", "soon");
    EXPECT_TRUE(settings.ReadBool("Expert", "HttpWininetMode", false));
    EXPECT_FALSE(settings.ReadBool("Expert", "Other", true));
    // A parameter was found but is not a number, so the result is 0, not the default 500.
    EXPECT_EQ(settings.ReadInteger("Http", "ReceiveTimeout", 500), 0);
}

TEST(ReadingChainTypesTest, AnotherThreadReadsWhileTheGuiThreadChangesParametersAndTheStore) {
    test::SettingsEnvironment environment;
    test::FakeSettingSession session;
    TSettingOptions settings(&session, skSharedRegistry, "");
    std::atomic<bool> done = false;
    int reads = 0;
    // The reader loops until done; reads is only checked after join, which proves the getter ran
    // at least once while the main thread was writing.
    std::thread stayOnTop([&] {
        while (!done) {
            settings.GetEXPERT_TOPMOST_UNMANAGED();
            ++reads;
        }
    });
    for (int i = 0; i < 50; ++i) {
        session.SetParam("Expert.Other" + std::to_string(i), "1");
        // The values alternate, and the last write, at i = 49, is odd and so false, which the
        // final check expects.
        settings.WriteBool("Expert", "TopMostUnmanaged", i % 2 == 0);
    }
    done = true;
    stayOnTop.join();
    EXPECT_GT(reads, 0);
    EXPECT_FALSE(settings.GetEXPERT_TOPMOST_UNMANAGED());
}

TEST(SettingWritesTest, EveryWriteGoesToTheStoreAndFiresOnChangeOnce) {
    test::SettingsEnvironment environment;
    test::FakeSettingSession session;
    TSettingOptions settings(&session, skIniFile, environment.ProgramFolder() + "qoca_setting.ini");
    int changes = 0;
    settings.OnChange = [&](TSettingOptions& sender) {
        EXPECT_EQ(&sender, &settings);
        ++changes;
    };
    settings.WriteString("General", "LastReader", "Reader 1");
    settings.WriteBool("Expert", "HttpWininetMode", true);
    settings.WriteInteger("Http", "SocketTimeout", 250);
    EXPECT_EQ(changes, 3);
    // Reads the file directly to confirm the stored text: a bool as "1" and an integer in decimal.
    const platform::IniFile ini(settings.IniPath());
    EXPECT_EQ(ini.ReadString("General", "LastReader"), "Reader 1");
    EXPECT_EQ(ini.ReadString("Expert", "HttpWininetMode"), "1");
    EXPECT_EQ(ini.ReadString("Http", "SocketTimeout"), "250");

    // A parameter keeps overriding the key after a write.
    session.SetParam("Http.SocketTimeout", "9");
    settings.WriteInteger("Http", "SocketTimeout", 400);
    EXPECT_EQ(settings.ReadInteger("Http", "SocketTimeout", 0), 9);
    // The write still reached the file even though reads keep returning the parameter.
    EXPECT_EQ(ini.ReadString("Http", "SocketTimeout"), "400");
}

// The handler writes from inside the notification, so the write path must allow reentry; the
// counter stops after the nested write, giving two notifications and a final value of 2.
TEST(SettingWritesTest, AnOnChangeHandlerMayLogAndWriteAgain) {
    test::SettingsEnvironment environment;
    // A null session means no parameters are consulted.
    TSettingOptions settings(nullptr, skSharedRegistry, "");
    int changes = 0;
    settings.OnChange = [&](TSettingOptions& sender) {
        WriteLogLine("settings changed");
        if (++changes == 1) {
            sender.WriteInteger("Http", "SocketTimeout", 2);
        }
    };
    settings.WriteInteger("Http", "SocketTimeout", 1);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(settings.ReadInteger("Http", "SocketTimeout", 0), 2);
    EXPECT_NE(environment.LogText().find("settings changed"), std::string::npos);
}

TEST(SettingWritesTest, ARefusedWriteRaisesAndFiresNothing) {
    test::SettingsEnvironment environment;
    const fs::path plainFile = environment.Environment().Root() / "plain";
    std::ofstream(plainFile) << "x";
    // The ini path's directory is a regular file, so the store cannot be created there.
    TSettingOptions settings(nullptr, skIniFile, (plainFile / "qosign.ini").string());
    int changes = 0;
    settings.OnChange = [&](TSettingOptions&) {
        ++changes;
    };
    EXPECT_THROW(settings.WriteString("General", "LastReader", "r"), QOException);
    EXPECT_EQ(changes, 0);
    // The lock was left: a later write elsewhere still works.
    TSettingOptions other(nullptr, skSharedRegistry, "");
    other.WriteString("General", "LastReader", "r");
}

TEST(SettingWritesTest, APasswordNeverLandsInAnIniFileOthersCanRead) {
    test::SettingsEnvironment environment;
    const fs::path file = environment.Environment().Root() / "shared.ini";
    test::WriteFileBytes(file, "[Proxy]\nHost=proxy\n");
    fs::permissions(file, fs::perms(0644));
    // The write fails half-way (a file size limit): whatever the file holds afterwards, it is the owner's.
    const std::vector<int> codes = test::RunInChildProcesses(1, [&](int) {
        // Ignoring SIGXFSZ makes going over the limit a failed write instead of killing the child.
        std::signal(SIGXFSZ, SIG_IGN);
        // The 19 bytes of existing content plus a 100-character password exceed the 64-byte limit.
        const rlimit limit{64, 64};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        TSettingOptions settings(nullptr, skIniFile, file.string());
        try {
            settings.WriteString("Proxy", "Password", std::string(100, 'p'));
        } catch (const QOException&) {
            // Exit code 0 means the write raised QOException; 1 means it unexpectedly succeeded.
            return 0;
        }
        return 1;
    });
    EXPECT_EQ(codes.front(), 0);
    // The file started as 0644, so it must have been narrowed to owner-only even though the write
    // failed.
    EXPECT_EQ(static_cast<unsigned>(fs::status(file).permissions()) & 0777, 0600u);
    // The original content survives, so no part of the password was left behind.
    EXPECT_EQ(test::ReadFileBytes(file), "[Proxy]\nHost=proxy\n");
}

TEST(SettingWritesTest, TwoProcessesWritingAtOnceLoseNothing) {
    test::SettingsEnvironment environment;
    const std::string iniPath = environment.ProgramFolder() + "qoca_setting.ini";
    constexpr int kWrites = 40;
    for (const TStoreKind kind : {skSharedRegistry, skIniFile}) {
        // Two children write 40 distinct keys each at the same time; all 80 must read back
        // afterwards.
        const std::vector<int> exitCodes = test::RunInChildProcesses(2, [&](int child) {
            TSettingOptions settings(nullptr, kind, iniPath);
            for (int i = 0; i < kWrites; ++i) {
                settings.WriteInteger("Race", "p" + std::to_string(child) + "_" + std::to_string(i), i);
            }
            return 0;
        });
        ASSERT_EQ(exitCodes, std::vector<int>({0, 0}));
        const TSettingOptions settings(nullptr, kind, iniPath);
        for (int child = 0; child < 2; ++child) {
            for (int i = 0; i < kWrites; ++i) {
                // The default -1 tells a lost key apart from the value written for i = 0.
                EXPECT_EQ(settings.ReadInteger("Race", "p" + std::to_string(child) + "_" + std::to_string(i), -1), i);
            }
        }
    }
}

TEST(ProgramStoreTest, RecordsTheProgramPathOnlyWhenItDiffers) {
    test::SettingsEnvironment environment;
    // The per-program key is the qoca subkey named by the MD5 hex of the executable's path.
    const std::string programKey = std::string(kProductKey) + "\\qoca\\" + MD5Hex(ExePath());
    TSettingOptions first(nullptr, skProgramRegistry, "");
    const platform::RegistryHive hive = platform::OpenHive(RegistryRoot::CurrentUser);
    // The constructor records the executable path as the key's default (empty-named) value.
    EXPECT_EQ(hive.ReadString(programKey, ""), ExePath());

    // Reads and writes go below the per-program key.
    first.WriteString("Expert", "DllPKCS11", "libx.so");
    EXPECT_EQ(hive.ReadString(programKey + "\\Expert", "DllPKCS11"), "libx.so");
    // The shared section gets nothing, so the read yields an empty result.
    EXPECT_FALSE(hive.ReadString(SectionKey("Expert"), "DllPKCS11"));

    // A hive that is not rewritten keeps its file: the second object wrote nothing.
    struct stat before {};
    ASSERT_EQ(stat(hive.File().c_str(), &before), 0);
    TSettingOptions second(nullptr, skProgramRegistry, "");
    struct stat after {};
    ASSERT_EQ(stat(hive.File().c_str(), &after), 0);
    // An equal inode shows the hive file was not replaced, since the second constructor found the
    // path already recorded.
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST(ProgramStoreTest, AMachineRootThatCannotBeWrittenIsLoggedNotRaised) {
    test::SettingsEnvironment environment(RegistryRoot::LocalMachine);
    environment.MakeMachineHiveUnwritable();
    // Held in an optional so it can be built inside EXPECT_NO_THROW and still be used afterwards.
    std::optional<TSettingOptions> settings;
    EXPECT_NO_THROW(settings.emplace(nullptr, skProgramRegistry, ""));
    EXPECT_FALSE(settings->IsStoreWritable());
    EXPECT_NE(environment.LogText().find("the program path was not recorded"), std::string::npos);
}

TEST(StoreWritableTest, AnswersForEveryStoreKind) {
    test::SettingsEnvironment environment(RegistryRoot::LocalMachine);
    const fs::path plainFile = environment.Environment().Root() / "plain";
    std::ofstream(plainFile) << "x";
    EXPECT_TRUE(TSettingOptions(nullptr, skIniFile, environment.ProgramFolder() + "qosign.ini").IsStoreWritable());
    // The folder part of this path is a regular file, so the ini store is not writable.
    EXPECT_FALSE(TSettingOptions(nullptr, skIniFile, (plainFile / "qosign.ini").string()).IsStoreWritable());
    EXPECT_TRUE(TSettingOptions(nullptr, skSharedRegistry, "").IsStoreWritable());
    environment.MakeMachineHiveUnwritable();
    // The environment root is LocalMachine, so the shared store's writability follows the machine
    // hive.
    EXPECT_FALSE(TSettingOptions(nullptr, skSharedRegistry, "").IsStoreWritable());
}

TEST(MessageResponseTest, RemembersAnswersByMessageKey) {
    test::SettingsEnvironment environment;
    TSettingOptions settings(nullptr, skSharedRegistry, "");
    // Answers are keyed by the MD5 hex of the message text.
    const std::string key = MD5Hex("Vuoi continuare?");
    EXPECT_EQ(settings.GetMessageResponse(key), kNoMessageResponse);
    settings.SetMessageResponse(key, 6);
    EXPECT_EQ(settings.GetMessageResponse(key), 6);
    // The answer is stored as a DWORD under the MessageResponse section of the user hive.
    EXPECT_EQ(platform::OpenHive(RegistryRoot::CurrentUser).ReadDword(SectionKey("MessageResponse"), key), 6u);
}

TEST(NoShareSettingTest, IniSettingsNeverShareAndOthersAskTheRoot) {
    test::SettingsEnvironment environment;
    platform::OpenHive(RegistryRoot::CurrentUser)
        .WriteString(std::string(kProductKey) + "\\qoca", "NoShareSetting", "1");
    const TSettingOptions ini(nullptr, skIniFile, environment.ProgramFolder() + "qoca_setting.ini");
    const TSettingOptions shared(nullptr, skSharedRegistry, "");
    // An ini store reports false even though the root flag is "1"; the registry store and a null
    // pointer both read the flag.
    EXPECT_FALSE(IsNoShareSetting(&ini));
    EXPECT_TRUE(IsNoShareSetting(&shared));
    EXPECT_TRUE(IsNoShareSetting(nullptr));
}

TEST(SettingLinksTest, CompanionsAreMadeWithTheStoreKind) {
    test::SettingsEnvironment environment;
    std::optional<TStoreKind> kindSeen;
    // The hook captures the store kind passed during construction and returns no services.
    SettingLinks().CreateServices = [&](ISettingSession*, TStoreKind kind) {
        kindSeen = kind;
        return std::shared_ptr<TQOServices>();
    };
    const TSettingOptions settings(nullptr, skIniFile, environment.ProgramFolder() + "qosign.ini");
    // Resets the hooks right after construction so later tests get default companions.
    SettingLinks() = {};
    EXPECT_EQ(kindSeen, skIniFile);
    EXPECT_EQ(settings.Services(), nullptr);
    // With the hook returning null, both companion accessors stay null.
    EXPECT_EQ(settings.LocalStorages(), nullptr);
}

TEST(ClassRegistryHelpersTest, ReadTheProgramSubkeysOfBothRoots) {
    test::SettingsEnvironment environment;
    // The helpers write below kProductKey\qoca of the given root.
    TSettingOptions::WriteRegistryString(RegistryRoot::LocalMachine, kProductKey, "qoca", "SettingRegKey",
                                         "LocalMachine");
    TSettingOptions::WriteRegistryBool(RegistryRoot::CurrentUser, kProductKey, "qoca", "AnimatorDisabled", true);
    // ReadMachineString reads the LocalMachine program key; ReadRootBool and ReadRootString read
    // the environment's root.
    EXPECT_EQ(TSettingOptions::ReadMachineString("SettingRegKey", ""), "LocalMachine");
    EXPECT_TRUE(TSettingOptions::ReadRootBool("AnimatorDisabled", false));
    EXPECT_EQ(TSettingOptions::ReadRootString("LogFilename", "none"), "none");
    // The bool written above reads back as the integer 1.
    EXPECT_EQ(
        TSettingOptions::ReadRegistryInteger(RegistryRoot::CurrentUser, kProductKey, "qoca", "AnimatorDisabled", 0), 1);
}

} // namespace
} // namespace qo
