/*
 * Checks how the STU tablet core library is loaded from the program folder, and the status, log
 * lines and connection answer that each outcome leaves. Each table case gets its own program
 * folder, which holds either a stub library copied in, a text file under the library's name, or
 * nothing. The case then loads the library, reads the new log lines, asks whether a pad is
 * connected, prepares an older-model TSTUTablet and unloads again. Loading has to go through the
 * program folder's module search: a path with a folder part is refused, and the current folder is
 * never searched. Shutting the tablet core down empties the SDK links that start-up filled.
 */
#include "devices/tablets/stu_tablet_core.h"

#include "common/plugin_loader.h"
#include "common/qo_exception.h"
#include "devices/tablets/tablet.h"
#include "platform/program_file.h"
#include "support/settings_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace qo {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

// Shared fixture; it tracks how far the log has been read and points the program path at a
// per-test folder.
class STUTabletCoreTest : public testing::Test {
protected:
    void TearDown() override {
        // Undoes the start-up and clears the program path, so the next test does not load this
        // test's library.
        TabletCoreShutDown();
        platform::SetProgramFilePathForTesting("");
    }

    // A program folder of its own for each library: the loader never unmaps one, and a second library at the
    // same path would be taken for the first.
    fs::path ProgramFolder(const std::string& name) const {
        const fs::path folder = environment_.Environment().Root() / "programs" / name;
        fs::create_directories(folder);
        // The program path is set to a file inside the folder, so the loader's search looks in
        // this folder.
        platform::SetProgramFilePathForTesting((folder / "qoca").string());
        return folder;
    }

    // The log written since the last call.
    std::string NewLogLines() {
        const std::string log = environment_.LogText();
        // Returns only the text after the last read and moves the mark to the end, so each case
        // sees its own lines.
        const std::string lines = log.substr(logRead_);
        logRead_ = log.size();
        return lines;
    }

    test::SettingsEnvironment environment_;
    std::size_t logRead_ = 0;
};

TEST_F(STUTabletCoreTest, LoadsTheLibraryOfTheProgramFolderAndCallsItsIsConnected) {
    struct Case {
        const char* name;
        std::optional<fs::path> stub;  // copied into the program folder as libSTUTabletCore2.so
        const char* textInsteadOfStub; // written there instead
        TWacomSTUStatus status;
        std::vector<std::string> logLines;
    };
    // The log always names the library as STUTabletCore2.dll, even though the file copied in is
    // libSTUTabletCore2.so.
    const Case cases[] = {
        {"every entry point", fs::path(QOCA_STU_STUB_COMPLETE), nullptr, wstuReady, {"Wacom SDK GWacomSTU_Handle= "}},
        {"no IsEncrypted",
         fs::path(QOCA_STU_STUB_WITHOUT_IS_ENCRYPTED),
         nullptr,
         wstuIncompatible,
         {"Wacom SDK GWacomSTU_Handle= "}},
        {"not a library",
         std::nullopt,
         "MZ this is no shared library",
         wstuMissing,
         {"Wacom SDK Load ErrorCode: Plugin library ", "cannot be loaded",
          "Wacom SDK GWacomSTU_Handle=0 LastError: Plugin library "}},
        {"no library",
         std::nullopt,
         nullptr,
         wstuMissing,
         {"Wacom SDK Load ErrorCode: Plugin library not found: STUTabletCore2.dll",
          "Wacom SDK GWacomSTU_Handle=0 LastError: Plugin library not found: STUTabletCore2.dll"}},
    };
    // Started once for the whole table, because each case ends by unloading rather than shutting
    // down.
    TabletCoreStartUp();
    int caseNumber = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = ProgramFolder("case" + std::to_string(++caseNumber));
        const fs::path library = folder / "libSTUTabletCore2.so";
        if (c.stub) {
            fs::copy_file(*c.stub, library);
        } else if (c.textInsteadOfStub) {
            std::ofstream(library) << c.textInsteadOfStub;
        }
        // Undefined at the start of every case, because the case before it ends with
        // UnloadSTUTabletCore.
        EXPECT_EQ(STUTabletCoreStatus(), wstuUndefined);
        EXPECT_EQ(LoadSTUTabletCore(), c.status);
        EXPECT_EQ(STUTabletCoreStatus(), c.status);

        const std::string log = NewLogLines();
        EXPECT_THAT(log, HasSubstr("Wacom SDK : STUTabletCore2.dll\n"));
        for (const std::string& line : c.logLines) {
            EXPECT_THAT(log, HasSubstr(line));
        }
        if (c.stub) {
            // A loaded stub logs its full path after the handle, and no error code appears.
            EXPECT_THAT(log, HasSubstr("Wacom SDK GWacomSTU_Handle= " + library.string() + "\n"));
            EXPECT_THAT(log, Not(HasSubstr("ErrorCode")));
        }

        // Only a ready library is asked whether a pad is connected; the stub answers what it is told.
        const bool ready = c.status == wstuReady;
        EXPECT_EQ(STUTabletCoreIsConnected(), ready);
        if (ready) {
            // Reaches the stub's own export through the library that is already loaded, so the
            // value it sets is the one STUTabletCoreIsConnected reads; 0 reads as not connected
            // and 7 as connected.
            const auto setConnected = reinterpret_cast<void (*)(int)>(
                TPluginLibrary::Load(kSTUTabletCoreLibrary)->Symbol("StubSetConnected"));
            ASSERT_NE(setConnected, nullptr);
            setConnected(0);
            EXPECT_FALSE(STUTabletCoreIsConnected());
            setConnected(7);
            EXPECT_TRUE(STUTabletCoreIsConnected());
        }

        // The older pads go through the library; the tablet turns any status but ready into its error.
        TSTUTablet tablet;
        tablet.SetModel(tmWACOM_STU500);
        if (ready) {
            EXPECT_NO_THROW(tablet.Prepare());
            EXPECT_TRUE(tablet.IsConnected());
        } else {
            // The exception text is the prefix followed by the status's enum name, for example the
            // name of wstuMissing.
            EXPECT_THAT([&] { tablet.Prepare(); },
                        testing::ThrowsMessage<QOException>("Wacom STU SDK : " + std::string(EnumToName(c.status))));
            EXPECT_FALSE(tablet.IsConnected());
        }

        // Unloading returns the status to undefined and stops the connection answer, so the next
        // case starts clean.
        UnloadSTUTabletCore();
        EXPECT_EQ(STUTabletCoreStatus(), wstuUndefined);
        EXPECT_FALSE(STUTabletCoreIsConnected());
    }
}

TEST_F(STUTabletCoreTest, OnlyTheModuleSearchFindsTheLibrary) {
    const fs::path folder = ProgramFolder("program");
    const fs::path library = folder / "libSTUTabletCore2.so";
    fs::copy_file(QOCA_STU_STUB_COMPLETE, library);

    // A path with a folder part is refused like a missing library, and it is not logged as the default.
    EXPECT_EQ(LoadSTUTabletCore(library.string()), wstuMissing);
    std::string log = NewLogLines();
    // No default-name line is logged, because a name was given explicitly.
    EXPECT_THAT(log, Not(HasSubstr("Wacom SDK : ")));
    EXPECT_THAT(log, HasSubstr("Wacom SDK GWacomSTU_Handle=0 LastError: Invalid plugin library name: "));

    // The current folder is never searched.
    const fs::path elsewhere = environment_.Environment().Root() / "current";
    fs::create_directories(elsewhere);
    fs::rename(library, elsewhere / "libSTUTabletCore2.so");
    const fs::path before = fs::current_path();
    // Moves the library out of the program folder into a folder that is made the current one.
    // Neither the default name nor a bare file name finds it there.
    fs::current_path(elsewhere);
    EXPECT_EQ(LoadSTUTabletCore(), wstuMissing);
    EXPECT_EQ(LoadSTUTabletCore("libSTUTabletCore2.so"), wstuMissing);
    // Restores the working folder; EXPECT failures do not stop the test, so this line always runs.
    fs::current_path(before);
}

TEST_F(STUTabletCoreTest, ShutDownForgetsTheLibrary) {
    fs::copy_file(QOCA_STU_STUB_COMPLETE, ProgramFolder("program") / "libSTUTabletCore2.so");
    TabletCoreStartUp();
    // The links are filled by start-up, and the load through them finds the stub in the program
    // folder.
    ASSERT_TRUE(TabletSdkLinks().LoadSTUTabletCore);
    EXPECT_EQ(TabletSdkLinks().LoadSTUTabletCore(), wstuReady);
    EXPECT_TRUE(TabletSdkLinks().STUTabletCoreIsConnected());
    TabletCoreShutDown();
    EXPECT_EQ(STUTabletCoreStatus(), wstuUndefined);
    // Shut-down empties the links as well as resetting the status.
    EXPECT_FALSE(TabletSdkLinks().LoadSTUTabletCore);
    EXPECT_FALSE(TabletSdkLinks().CreateSdkManager);
}

} // namespace
} // namespace qo
