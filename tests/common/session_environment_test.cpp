/*
 * Checks how the session environment is read from process state. The protocol comes from
 * SESSIONNAME, and a remote session from XRDP_SESSION or SSH_CONNECTION, with an injectable COM
 * broker probe. Other checks cover the mount point that holds the program file, and write access
 * both as the caller and, under root, as an unprivileged child. The tests change process-wide
 * environment variables and the probe, so each test first sets the variables it relies on.
 */
#include "common/session_environment.h"

#include "platform/program_file.h"
#include "support/temp_environment.h"
#include "support/unprivileged_child.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace qo {
namespace {

namespace fs = std::filesystem;

// A null value unsets the variable, so the table can check a missing SESSIONNAME as well as an
// empty one.
void SetVariable(const char* name, const char* value) {
    if (value) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

TEST(SessionEnvironmentTest, ProtocolFromTheSessionName) {
    const struct {
        const char* value;
        TSessionProtocolType type;
    } cases[] = {
        {"RDP-Tcp#3", stRDP}, {"rdp-tcp#0", stRDP},    {"ICA-tcp#1", stICA},   {"ica-", stICA},
        {"ICA", stNothing},   {"ICAX-1", stNothing},   {"Console", stNothing}, {"", stNothing},
        {nullptr, stNothing}, {" RDP-Tcp", stNothing},
    };
    // The match is a case-insensitive prefix that includes the hyphen. "ica-" counts while "ICA"
    // and "ICAX-1" do not, and a leading blank is not trimmed.
    for (const auto& c : cases) {
        SetVariable("SESSIONNAME", c.value);
        EXPECT_EQ(GetSessionProtocolType(), c.type) << (c.value ? c.value : "(unset)");
    }
}

TEST(SessionEnvironmentTest, RemoteSessionAndItsBroker) {
    unsetenv("XRDP_SESSION");
    unsetenv("SSH_CONNECTION");
    int probes = 0;
    bool brokerAnswers = true;
    // The probe counts its calls and returns brokerAnswers, which is read at call time so the test
    // can flip it later.
    SetComBrokerProbe([&] {
        ++probes;
        return brokerAnswers;
    });
    EXPECT_FALSE(IsRemoteSession());
    EXPECT_FALSE(IsRemoteSessionWithBroker());
    EXPECT_EQ(probes, 0); // the broker is asked only in a remote session

    SetVariable("XRDP_SESSION", "");
    EXPECT_FALSE(IsRemoteSession()); // set but empty counts as unset
    SetVariable("XRDP_SESSION", "1");
    EXPECT_TRUE(IsRemoteSession());
    EXPECT_TRUE(IsRemoteSessionWithBroker());
    brokerAnswers = false;
    EXPECT_FALSE(IsRemoteSessionWithBroker());

    unsetenv("XRDP_SESSION");
    SetVariable("SSH_CONNECTION", "192.0.2.7 50022 192.0.2.1 22");
    EXPECT_TRUE(IsRemoteSession());
    SetComBrokerProbe(nullptr);
    EXPECT_FALSE(IsRemoteSessionWithBroker()); // no bridge registered: no broker
    // Two calls: the two broker checks made while XRDP_SESSION was set. The last check had no
    // probe to call.
    EXPECT_EQ(probes, 2);
}

TEST(SessionEnvironmentTest, DriveRootIsTheMountPointOfTheProgram) {
    const std::string root = GetProgramDriveRoot();
    ASSERT_FALSE(root.empty());
    EXPECT_EQ(root.back(), '/');
    const std::string program = platform::ProgramFilePath();
    // The program path must start with the root string, which ends with a slash.
    EXPECT_EQ(program.compare(0, root.size(), root), 0) << root << " is not above " << program;
    struct stat rootStatus {};
    struct stat programStatus {};
    ASSERT_EQ(stat(root.c_str(), &rootStatus), 0);
    ASSERT_EQ(stat(program.c_str(), &programStatus), 0);
    EXPECT_EQ(rootStatus.st_dev, programStatus.st_dev);
    if (root != "/") {
        struct stat parentStatus {};
        // For a root of "/mnt/x/", parent_path gives "/mnt/x" and then "/mnt". A different device
        // there shows that the root is the topmost folder of the program's mount.
        ASSERT_EQ(stat(fs::path(root).parent_path().parent_path().c_str(), &parentStatus), 0);
        EXPECT_NE(parentStatus.st_dev, rootStatus.st_dev);
    }
}

TEST(SessionEnvironmentTest, WriteAccessIsTheUsersOwn) {
    const test::TempDir dir;
    // 0755 keeps the temporary folder itself from being writable by the unprivileged user, which
    // the case table relies on.
    chmod(dir.Path().c_str(), 0755);
    const auto makeFile = [&](const char* name, mode_t mode) {
        const fs::path file = dir.Path() / name;
        std::ofstream(file) << "x";
        chmod(file.c_str(), mode);
        return file.string();
    };
    const std::string ownersOnly = makeFile("owner.ini", 0644);
    const std::string everyones = makeFile("shared.ini", 0666);
    const std::string missing = (dir.Path() / "missing.ini").string();
    fs::create_directory(dir.Path() / "open");
    chmod((dir.Path() / "open").c_str(), 0777);

    EXPECT_TRUE(HasWriteAccess(ownersOnly));
    EXPECT_FALSE(HasWriteAccess(missing));
    EXPECT_FALSE(HasWriteAccess(""));

    // From here on the checks run as another user, and only root can switch to one.
    if (geteuid() != 0) {
        GTEST_SKIP() << "another user's view needs root to switch to it";
    }
    const struct {
        std::string path;
        bool writable;
    } cases[] = {
        {ownersOnly, false},
        {everyones, true},
        {missing, false},
        {dir.Path().string(), false},
        {(dir.Path() / "open").string(), true},
    };
    // The owner-only 0644 file and the 0755 folder are not writable by the other user, while the
    // 0666 file and the 0777 folder are. A missing path never is.
    for (const auto& c : cases) {
        EXPECT_EQ(test::RunUnprivileged([&] { return HasWriteAccess(c.path); }), c.writable) << c.path;
    }
}

} // namespace
} // namespace qo
