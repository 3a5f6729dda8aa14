/*
 * Tests the PKCS#11 module registry and the module and session wrappers against SoftHSM. The calls
 * go either to SoftHSM directly or to a shim library around it. The shim's key/value settings
 * change slot and token texts, limit PIN tries, count logins and make named functions return given
 * codes. Each fixture starts a fresh SoftHSM with tokens "Primo" and "Secondo", which share the
 * same SO and user PINs. `shim_` is declared after `softHsm_`, so it is built after it. Modules
 * come from the registry, which hands out shared instances keyed by path.
 */
#include "devices/cards/pkcs11/pkcs11_module.h"

#include "devices/cards/pkcs11/pkcs11_session.h"
#include "support/softhsm.h"
#include "support/temp_environment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qo {
namespace {

using test::P11Shim;
using test::SoftHsm;

constexpr char kUserPin[] = "12345678";
constexpr char kSoPin[] = "87654321";

// Turns a thrown `Pkcs11Error` into its return value and returns `CKR_OK` when nothing is thrown.
// Any other exception passes through to the test.
CK_RV RvOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Pkcs11Error& error) {
        return error.Rv();
    }
    return CKR_OK;
}

class Pkcs11ModuleTest : public testing::Test {
protected:
    Pkcs11ModuleTest() {
        softHsm_.InitToken("Primo", kSoPin, kUserPin);
        softHsm_.InitToken("Secondo", kSoPin, kUserPin);
    }

    std::shared_ptr<Pkcs11Module> Shim() { return Pkcs11ModuleRegistry::Acquire(P11Shim::ModulePath()); }
    // The slot of the token with that label.
    static CK_SLOT_ID SlotOf(Pkcs11Module& module, const std::string& label) {
        for (CK_SLOT_ID slot : module.SlotList(true)) {
            if (module.TokenInfo(slot).Label == label) {
                return slot;
            }
        }
        throw std::runtime_error("no token " + label);
    }
    // Always works on "Primo". The session is read-write only for the SO, and it lives only for
    // this call.
    static void Login(const std::shared_ptr<Pkcs11Module>& module, CK_USER_TYPE user, const std::string& pin) {
        Pkcs11Session session(module, SlotOf(*module, "Primo"), user == CKU_SO);
        session.Login(user, pin);
    }

    SoftHsm softHsm_;
    P11Shim shim_{SoftHsm::ModulePath()};
};

// Two acquisitions of one path give the same instance and one loaded module. Releasing the first
// keeps the module usable for the second. Releasing the last drops the count to zero, and a new
// acquisition initialises again with the same slots.
TEST_F(Pkcs11ModuleTest, AcquisitionsShareOneInitialisationUntilTheLastRelease) {
    auto first = Pkcs11ModuleRegistry::Acquire(SoftHsm::ModulePath());
    auto second = Pkcs11ModuleRegistry::Acquire(SoftHsm::ModulePath());
    EXPECT_EQ(first, second);
    EXPECT_EQ(Pkcs11ModuleRegistry::LoadedCount(), 1);
    const std::size_t slots = first->SlotList(true).size();
    first.reset();
    EXPECT_EQ(second->SlotList(true).size(), slots) << "still initialised for the second holder";
    second.reset();
    EXPECT_EQ(Pkcs11ModuleRegistry::LoadedCount(), 0);

    auto again = Pkcs11ModuleRegistry::Acquire(SoftHsm::ModulePath());
    EXPECT_EQ(again->SlotList(true).size(), slots);
}

// PKCS#11 pads slot and token texts with blanks to a fixed width, and the wrapper returns them
// trimmed. The three slots are the two tokens plus the free slot, and each reports a token
// present.
TEST_F(Pkcs11ModuleTest, SlotAndTokenTextsComeWithoutPadding) {
    shim_.Set("slot_description.Secondo", "Lettore Secondo");
    shim_.Set("serial.Primo", "00AB12");
    auto module = Shim();
    const std::vector<CK_SLOT_ID> slots = module->SlotList(true);
    ASSERT_EQ(slots.size(), 3u) << "two tokens and the free slot";
    for (CK_SLOT_ID slot : slots) {
        const Pkcs11SlotInfo info = module->SlotInfo(slot);
        EXPECT_TRUE(info.TokenPresent());
        EXPECT_FALSE(info.Description.empty());
        EXPECT_NE(info.Description.back(), ' ');
    }
    EXPECT_EQ(module->SlotInfo(SlotOf(*module, "Secondo")).Description, "Lettore Secondo");
    EXPECT_EQ(module->TokenInfo(SlotOf(*module, "Primo")).SerialNumber, "00AB12");
    EXPECT_EQ(module->TokenInfo(SlotOf(*module, "Primo")).Label, "Primo");
}

// A missing module names its path. A file that exists but is no library names its path and
// includes the loader's own text. A failing `C_Initialize` gives the function, the code's name and
// the code in eight hex digits, and leaves nothing loaded. Clearing the fault lets the next
// acquisition succeed.
TEST_F(Pkcs11ModuleTest, ModulesThatDoNotLoadSayWhich) {
    try {
        Pkcs11ModuleRegistry::Acquire("libqonosuchmodule.so");
        FAIL() << "loaded";
    } catch (const Pkcs11Error& error) {
        EXPECT_NE(std::string(error.what()).find("libqonosuchmodule.so"), std::string::npos) << error.what();
    }
    const test::TempDir folder;
    const std::string notAModule = folder.Folder() + "libbroken.so";
    std::ofstream(notAModule) << "not a library";
    try {
        Pkcs11ModuleRegistry::Acquire(notAModule);
        FAIL() << "loaded";
    } catch (const Pkcs11Error& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find(notAModule), std::string::npos) << text;
        EXPECT_NE(text.find("file too short"), std::string::npos) << "the loader's own text: " << text;
    }

    shim_.Set("fault.C_Initialize", "6");
    try {
        Shim();
        FAIL() << "initialised";
    } catch (const Pkcs11Error& error) {
        EXPECT_STREQ(error.what(), "C_Initialize: CKR_FUNCTION_FAILED (0x00000006)");
    }
    EXPECT_EQ(Pkcs11ModuleRegistry::LoadedCount(), 0);
    shim_.Set("fault.C_Initialize", "");
    EXPECT_NO_THROW(Shim());
}

// Loading a module given by a full path must not change the process's current directory.
TEST_F(Pkcs11ModuleTest, AModuleFromANamedFolderLeavesTheCurrentFolderAsItWas) {
    const std::filesystem::path before = std::filesystem::current_path();
    auto module = Pkcs11ModuleRegistry::Acquire(SoftHsm::ModulePath());
    EXPECT_EQ(std::filesystem::current_path(), before);
}

// The error text carries the function and the code's name, never the PIN. `CkrName` maps any code
// above `CKR_VENDOR_DEFINED` to that base name.
TEST_F(Pkcs11ModuleTest, AWrongPinFailsWithItsNameAndNoPin) {
    auto module = Shim();
    try {
        Login(module, CKU_USER, "99999999");
        FAIL() << "logged in";
    } catch (const Pkcs11Error& error) {
        EXPECT_STREQ(error.what(), "C_Login: CKR_PIN_INCORRECT (0x000000A0)");
        EXPECT_EQ(error.Function(), "C_Login");
    }
    EXPECT_EQ(CkrName(CKR_PIN_LOCKED), "CKR_PIN_LOCKED");
    EXPECT_EQ(CkrName(CKR_VENDOR_DEFINED + 5), "CKR_VENDOR_DEFINED");
}

// With three tries, the first wrong PIN sets only COUNT_LOW and the second sets FINAL_TRY. The
// third returns `CKR_PIN_LOCKED`, and after that so does the right PIN. All four attempts reach
// the shim. The lock survives unloading and reloading, touches only "Primo", and is cleared when
// the SO sets a new user PIN with `InitPIN`.
TEST_F(Pkcs11ModuleTest, TheShimLocksThePinOnTheSetTryAndKeepsItAcrossReloads) {
    shim_.Set("user_pin_tries", "3");
    auto module = Shim();
    const CK_SLOT_ID slot = SlotOf(*module, "Primo");
    EXPECT_EQ(RvOf([&] { Login(module, CKU_USER, "1"); }), CKR_PIN_INCORRECT);
    // Masks both flags, so the test also proves FINAL_TRY is not yet set.
    EXPECT_EQ(module->TokenInfo(slot).Flags & (CKF_USER_PIN_COUNT_LOW | CKF_USER_PIN_FINAL_TRY),
              CKF_USER_PIN_COUNT_LOW);
    EXPECT_EQ(RvOf([&] { Login(module, CKU_USER, "2"); }), CKR_PIN_INCORRECT);
    EXPECT_TRUE(module->TokenInfo(slot).Flags & CKF_USER_PIN_FINAL_TRY);
    EXPECT_EQ(RvOf([&] { Login(module, CKU_USER, "3"); }), CKR_PIN_LOCKED) << "the try that reaches the limit";
    EXPECT_EQ(RvOf([&] { Login(module, CKU_USER, kUserPin); }), CKR_PIN_LOCKED) << "the right PIN too";
    EXPECT_TRUE(module->TokenInfo(slot).Flags & CKF_USER_PIN_LOCKED);
    EXPECT_EQ(shim_.LoginCalls(), 4);

    module.reset();
    module = Shim();
    EXPECT_EQ(RvOf([&] { Login(module, CKU_USER, kUserPin); }), CKR_PIN_LOCKED) << "after a reload";
    EXPECT_EQ(module->TokenInfo(SlotOf(*module, "Secondo")).Flags & CKF_USER_PIN_LOCKED, 0u) << "one token only";

    {
        Pkcs11Session session(module, SlotOf(*module, "Primo"), true);
        session.Login(CKU_SO, kSoPin);
        session.InitPIN("11112222");
    }
    EXPECT_EQ(RvOf([&] { Login(module, CKU_USER, "11112222"); }), CKR_OK) << "the SO unblocked it";
    EXPECT_EQ(module->TokenInfo(SlotOf(*module, "Primo")).Flags & CKF_USER_PIN_LOCKED, 0u);
}

// With one try, the first wrong SO PIN locks at once, and the right SO PIN is then refused too.
// The user PIN is unaffected.
TEST_F(Pkcs11ModuleTest, TheShimLocksTheSoPin) {
    shim_.Set("so_pin_tries", "1");
    auto module = Shim();
    EXPECT_EQ(RvOf([&] { Login(module, CKU_SO, "1"); }), CKR_PIN_LOCKED);
    EXPECT_EQ(RvOf([&] { Login(module, CKU_SO, kSoPin); }), CKR_PIN_LOCKED);
    EXPECT_TRUE(module->TokenInfo(SlotOf(*module, "Primo")).Flags & CKF_SO_PIN_LOCKED);
    EXPECT_EQ(RvOf([&] { Login(module, CKU_USER, kUserPin); }), CKR_OK);
}

// Each fault value is the return code in hex that the shim makes the named function return, such
// as "A3" giving `CKR_PIN_EXPIRED`. Each case sets the fault, runs its call on a newly acquired
// module, then clears the fault. The `C_OpenSession` fault hits only read-write sessions, so a
// read-only one still opens.
TEST_F(Pkcs11ModuleTest, TheShimInjectsFaults) {
    struct Case {
        const char* key;
        const char* value;
        std::function<void(const std::shared_ptr<Pkcs11Module>&)> call;
        CK_RV expected;
    } cases[] = {
        {"fault.C_Login", "A3", [](auto& m) { Login(m, CKU_USER, kUserPin); }, CKR_PIN_EXPIRED},
        {"fault.C_SetPIN", "A2",
         [](auto& m) {
             Pkcs11Session session(m, SlotOf(*m, "Primo"), true);
             session.Login(CKU_USER, kUserPin);
             session.SetPIN(kUserPin, "1");
         },
         CKR_PIN_LEN_RANGE},
        {"fault.C_OpenSession", "E2", [](auto& m) { Pkcs11Session(m, SlotOf(*m, "Primo"), true); },
         CKR_TOKEN_WRITE_PROTECTED},
        {"fault.C_OpenSession", "E2", [](auto& m) { Pkcs11Session(m, SlotOf(*m, "Primo"), false); }, CKR_OK},
        {"fault.C_GetTokenInfo", "32", [](auto& m) { m->TokenInfo(m->SlotList(false)[0]); }, CKR_DEVICE_REMOVED},
    };
    for (const Case& c : cases) {
        shim_.Set(c.key, c.value);
        auto module = Shim();
        EXPECT_EQ(RvOf([&] { c.call(module); }), c.expected) << c.key << "=" << c.value;
        shim_.Set(c.key, "");
    }

    shim_.Set("fault.C_OpenSession", "E2");
    // The same `C_OpenSession` fault also makes the token report `CKF_WRITE_PROTECTED`. Both
    // `Shim()` calls return the shared instance.
    EXPECT_TRUE(Shim()->TokenInfo(SlotOf(*Shim(), "Primo")).Flags & CKF_WRITE_PROTECTED);
    shim_.Set("fault.C_OpenSession", "");

    shim_.Set("fault.C_GetSlotList", "0");
    // A "0" fault makes the slot list come back empty rather than throw.
    EXPECT_TRUE(Shim()->SlotList(false).empty()) << "no slots";
    shim_.Set("fault.C_GetSlotList", "");

    // With this `C_GetTokenInfo` fault, the slots are still listed, but none counts as holding a
    // token.
    shim_.Set("fault.C_GetTokenInfo", "E0");
    auto module = Shim();
    EXPECT_TRUE(module->SlotList(true).empty()) << "slots without tokens";
    ASSERT_FALSE(module->SlotList(false).empty());
    EXPECT_FALSE(module->SlotInfo(module->SlotList(false)[0]).TokenPresent());
}

} // namespace
} // namespace qo
