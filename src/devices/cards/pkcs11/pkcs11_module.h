#pragma once

#include <p11-kit/pkcs11.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qo {

// A slot as its module describes it, texts trimmed of their trailing blanks.
struct Pkcs11SlotInfo {
    CK_SLOT_ID Id = 0;
    std::string Description;
    std::string Manufacturer;
    CK_FLAGS Flags = 0;
    bool TokenPresent() const { return (Flags & CKF_TOKEN_PRESENT) != 0; }
};

// A token as its module describes it, texts trimmed of their trailing blanks.
struct Pkcs11TokenInfo {
    std::string Label;
    std::string Manufacturer;
    std::string Model;
    std::string SerialNumber;
    CK_FLAGS Flags = 0;
};

// A PKCS#11 module loaded and initialised once for the process. Modules come only from Pkcs11ModuleRegistry,
// which hands out shared references: the last release finalises and unloads it.
class Pkcs11Module {
public:
    ~Pkcs11Module();
    Pkcs11Module(const Pkcs11Module&) = delete;
    Pkcs11Module& operator=(const Pkcs11Module&) = delete;

    // The file the module was loaded from, in canonical form.
    const std::string& Path() const { return path_; }
    CK_FUNCTION_LIST* Functions() const { return functions_; }

    // The slots, in the module's order; with tokenPresent only those that hold a token.
    std::vector<CK_SLOT_ID> SlotList(bool tokenPresent) const;
    Pkcs11SlotInfo SlotInfo(CK_SLOT_ID slot) const;
    Pkcs11TokenInfo TokenInfo(CK_SLOT_ID slot) const;
    // Whether the slot's token offers the mechanism.
    bool HasMechanism(CK_SLOT_ID slot, CK_MECHANISM_TYPE mechanism) const;

private:
    friend class Pkcs11ModuleRegistry;
    friend class Pkcs11Session;
    Pkcs11Module(std::string path, void* handle, CK_FUNCTION_LIST* functions)
        : path_(std::move(path)), handle_(handle), functions_(functions) {}

    // A token logs the whole process in: once one session logged in as the user, C_Login answers
    // CKR_USER_ALREADY_LOGGED_IN whatever PIN it is given. So the module keeps, per slot, the PIN that
    // logged the token in while this process has sessions on it, and a later login is checked against it.
    struct SlotLogin {
        int openSessions = 0;
        std::string userPin; // empty: not logged in as the user by this process
    };
    void SessionOpened(CK_SLOT_ID slot);
    // The token logs the process out when its last session closes.
    void SessionClosed(CK_SLOT_ID slot);
    void RememberUserLogin(CK_SLOT_ID slot, const std::string& pin);
    void ForgetUserLogin(CK_SLOT_ID slot);
    // Compared in constant time; false when no user login of this process is known.
    bool IsUserLoginPin(CK_SLOT_ID slot, const std::string& pin) const;

    std::string path_;
    void* handle_;
    CK_FUNCTION_LIST* functions_;
    mutable std::mutex loginMutex_;
    std::map<CK_SLOT_ID, SlotLogin> logins_;
};

// The process-wide set of loaded modules, keyed by the module's canonical path and its initialisation
// argument. Acquire loads a module (a bare name through the module search, never the current folder; a name with
// a folder as given) and calls C_Initialize with CKF_OS_LOCKING_OK once; further acquisitions share it. While a
// module from a named folder loads and initialises, that folder is the current folder; the previous one is
// restored at once. A module that does not load, lacks C_GetFunctionList or fails to initialise raises
// Pkcs11Error with its name and the reason.
class Pkcs11ModuleRegistry {
public:
    // reserved: the text some modules take as their configuration in the initialisation arguments; empty for
    // none.
    static std::shared_ptr<Pkcs11Module> Acquire(const std::string& name, const std::string& reserved = "");
    // How many modules are loaded now.
    static int LoadedCount();
};

// A PKCS#11 text field (blank-padded, not terminated) without its trailing blanks.
std::string TrimPaddedText(const unsigned char* text, std::size_t size);

} // namespace qo
