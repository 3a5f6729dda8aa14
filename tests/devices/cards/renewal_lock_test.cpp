/*
 * Tests TRenewalLock, which reserves a token for one renewal at a time. It does this with a lock
 * file named from the token's serial number inside a qoca folder under XDG_RUNTIME_DIR. The
 * fixture opens a device session on a SoftHSM token through the shim module and points
 * XDG_RUNTIME_DIR at a temporary folder. Refusal tries to take the lock and returns the exception
 * text, or an empty string when the lock was taken. The tests cover a second lock while the first
 * is held, the folder mode left behind, and folders or lock files that are open to others,
 * replaced by links, of the wrong kind, or owned by another user.
 */
#include "devices/cards/renewal_lock.h"

#include "common/hex_text.h"
#include "common/qo_exception.h"
#include "core/session/params.h"
#include "core/settings/setting_options.h"
#include "devices/cards/device_storage.h"
#include "devices/cards/pkcs11/pkcs11_session.h"
#include "support/locale_environment.h"
#include "support/session_environment.h"
#include "support/softhsm.h"
#include "support/temp_environment.h"
#include "support/unmet_need.h"
#include "support/unprivileged_child.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <unistd.h>

namespace qo {
namespace {

namespace fs = std::filesystem;
using test::P11Shim;
using test::SoftHsm;

// This name is used both as the slot description the shim reports for the Primo token and as the
// card's Name.
constexpr char kReader[] = "Lettore Primo";
constexpr char kRunningText[] =
    "Un altro rinnovo di questo dispositivo è in corso: attendere che termini, poi ripetere il rinnovo";
constexpr char kNoLockText[] = "Impossibile avviare il rinnovo: il dispositivo non può essere riservato al rinnovo";

// The text of the refusal when the lock is asked for; empty when it is taken.
std::string Refusal(TQOSession* device) {
    try {
        // The lock lives only inside this scope, so a successful call releases it before returning
        // and leaves nothing held.
        TRenewalLock lock(device);
        return {};
    } catch (const QOException& error) {
        return error.what();
    }
}

// A device session on a SoftHSM token and a runtime folder of the test's own.
class RenewalLockTest : public testing::Test {
protected:
    RenewalLockTest() {
        softHsm_.InitToken("Primo", "87654321", "12345678");
        shim_.Set("slot_description.Primo", kReader);
        // The session loads the shim as its PKCS#11 module, and the shim wraps SoftHSM.
        session_.GetSettingOptions().WriteString("Expert", "DllPKCS11", P11Shim::ModulePath());
        TSmartCard card = TSmartCard::CreateFromType(scBit4Id);
        card.Name = kReader;
        storage_ = std::make_unique<TQOStorage>(card, session_);
        storage_->Open();
        // Opens the device session without logging in.
        device_ = storage_->OpenSession(false);
    }

    std::string Folder() const { return runtime_.Path().string() + "/qoca"; }
    std::string LockFile() const {
        // The path is Folder() + "/renewal-" + the serial number in hex + ".lock". The refusal
        // cases place a link or a folder at exactly this path.
        return Folder() + "/renewal-" + BytesToHex(device_->PKCS11->TokenInfo().SerialNumber, "") + ".lock";
    }

    SoftHsm softHsm_;
    P11Shim shim_{SoftHsm::ModulePath()};
    test::SessionEnvironment environment_;
    // Binds to the session held by environment_, which is declared just above and so is built
    // first.
    TQoMemorySession& session_ = environment_.Session();
    // After the session environment, which points the XDG folders into its own.
    test::TempDir runtime_;
    // Built from runtime_, which is declared just above, so the temporary folder already exists
    // when its path is read.
    test::ScopedEnvVar runtimeVariable_{"XDG_RUNTIME_DIR", runtime_.Path().string()};
    std::unique_ptr<TQOStorage> storage_;
    std::unique_ptr<TQOSession> device_;
};

TEST_F(RenewalLockTest, ASecondRenewalOfTheTokenIsRefusedWhileTheFirstRuns) {
    ASSERT_NE(device_, nullptr);
    {
        const TRenewalLock first(device_.get());
        // The second attempt comes from the same process while the first lock is held, and it must
        // still be refused with the running text.
        EXPECT_EQ(Refusal(device_.get()), kRunningText) << "a lock of its own open file, as another process's";
        // While the lock is held, the qoca folder is open to its owner only, with no group or
        // other permissions.
        EXPECT_EQ(fs::status(Folder()).permissions(), fs::perms::owner_all);
    }
    // Once the first lock goes out of scope, the next attempt succeeds.
    EXPECT_EQ(Refusal(device_.get()), "");
}

// Folders and files the user does not hold alone, or cannot open, take no lock. Root ignores permissions, so the
// cases are made of owners, modes and kinds of file, never of what the user may not read.
TEST_F(RenewalLockTest, AFolderNotPrivateToTheUserOrAnUnopenableLockFileIsRefused) {
    ASSERT_NE(device_, nullptr);
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* logged;
    } const cases[]{
        {"a folder the group and others may enter",
         [&] {
             fs::create_directory(Folder());
             fs::permissions(Folder(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
         },
         "the runtime folder cannot be made private to the user"},
        {"a link in place of the folder",
         [&] {
             fs::create_directory(runtime_.Path() / "elsewhere");
             fs::permissions(runtime_.Path() / "elsewhere", fs::perms::owner_all);
             fs::create_directory_symlink(runtime_.Path() / "elsewhere", Folder());
         },
         "the runtime folder cannot be made private to the user"},
        {"a link in place of the lock file",
         [&] {
             fs::create_directory(Folder());
             fs::permissions(Folder(), fs::perms::owner_all);
             fs::create_symlink(runtime_.Path() / "target", LockFile());
         },
         "cannot be opened"},
        {"a folder in place of the lock file",
         [&] {
             fs::create_directories(LockFile());
             fs::permissions(Folder(), fs::perms::owner_all);
         },
         "cannot be opened"},
    };
    // Each case starts with the qoca folder and the elsewhere folder removed, so nothing from an
    // earlier arrangement carries over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Folder());
        fs::remove_all(runtime_.Path() / "elsewhere");
        c.arrange();
        // Only the log written during this attempt is searched, so a message from an earlier case
        // cannot satisfy the check.
        const std::size_t logBefore = environment_.ProgramLog().size();
        EXPECT_EQ(Refusal(device_.get()), kNoLockText);
        EXPECT_NE(environment_.ProgramLog().substr(logBefore).find(std::string("TRenewalLock : ")), std::string::npos);
        EXPECT_NE(environment_.ProgramLog().substr(logBefore).find(c.logged), std::string::npos);
        // No arrangement creates target, so its existence would show that the lock followed a link
        // and wrote through it.
        EXPECT_FALSE(fs::exists(runtime_.Path() / "target")) << "nothing is created through a link";
    }
    fs::remove_all(Folder());
}

TEST_F(RenewalLockTest, AFolderOfAnotherUserIsRefused) {
    ASSERT_NE(device_, nullptr);
    // Giving the folder to another user needs root; without root the test is skipped or fails as
    // the helper decides.
    if (::geteuid() != 0) {
        test::SkipOrFailInCI("handing the runtime folder to another user needs root");
        return;
    }
    fs::create_directory(Folder());
    fs::permissions(Folder(), fs::perms::owner_all);
    // The mode stays owner-only, so the refusal can come only from the folder's owner being
    // another user.
    ASSERT_EQ(::chown(Folder().c_str(), test::kUnprivilegedId, test::kUnprivilegedId), 0);
    EXPECT_EQ(Refusal(device_.get()), kNoLockText);
    EXPECT_NE(environment_.ProgramLog().find("TRenewalLock : "), std::string::npos);
    EXPECT_NE(environment_.ProgramLog().find("the runtime folder cannot be made private to the user"),
              std::string::npos);
    fs::remove_all(Folder());
}

} // namespace
} // namespace qo
