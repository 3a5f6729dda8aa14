/*
 * Loads PKCS#11 modules through dlopen and shares each one per canonical path and initialisation
 * text. Acquire resolves the file, looks for a live entry in the process-wide registry under one
 * recursive mutex, and otherwise loads the module, fetches its function list and initialises it.
 * The shared pointer's deleter finalises and unloads the module, then drops its entry. Each module
 * also tracks, per slot, the number of open sessions and the user PIN that logged the token in.
 * Sessions update this through SessionOpened, SessionClosed and the login methods, under the
 * module's own mutex.
 */
#include "devices/cards/pkcs11/pkcs11_module.h"

#include "common/secure_wipe.h"
#include "devices/cards/pkcs11/pkcs11_error.h"
#include "platform/module_search.h"

#include <dlfcn.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>

namespace qo {

namespace fs = std::filesystem;

namespace {

// Entries are weak, so the registry never keeps a module alive; an expired entry means its module
// was released.
struct Registry {
    std::recursive_mutex mutex;
    std::map<std::string, std::weak_ptr<Pkcs11Module>> modules;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// Makes a folder current for the scope and restores the previous one when it goes.
class CurrentFolderScope {
public:
    // An empty folder changes nothing, and if the current folder cannot be read or the change
    // fails, nothing is saved, so nothing is restored either.
    explicit CurrentFolderScope(const std::string& folder) {
        if (folder.empty()) {
            return;
        }
        std::error_code error;
        saved_ = fs::current_path(error);
        if (error || ::chdir(folder.c_str()) != 0) {
            saved_.clear();
        }
    }
    // Restoring ignores errors, so a destructor never throws.
    ~CurrentFolderScope() {
        if (!saved_.empty()) {
            std::error_code ignored;
            fs::current_path(saved_, ignored);
        }
    }
    CurrentFolderScope(const CurrentFolderScope&) = delete;
    CurrentFolderScope& operator=(const CurrentFolderScope&) = delete;

private:
    fs::path saved_;
};

[[noreturn]] void RaiseLoadFailure(const std::string& name, const std::string& reason) {
    throw Pkcs11Error("cannot load the PKCS#11 module " + name + ": " + reason);
}

} // namespace

std::string TrimPaddedText(const unsigned char* text, std::size_t size) {
    std::string value(reinterpret_cast<const char*>(text), size);
    // Both blanks and NULs count as padding: "Token  " of size 7 gives "Token", and an all-blank
    // field gives an empty string.
    const std::size_t end = value.find_last_not_of(std::string_view(" \0", 2));
    value.erase(end == std::string::npos ? 0 : end + 1);
    return value;
}

Pkcs11Module::~Pkcs11Module() {
    // The kept PIN copies are wiped before the module goes.
    for (auto& [slot, login] : logins_) {
        WipeString(login.userPin);
    }
    // The module is finalised while its library is still loaded, since the function list lives in
    // that library.
    functions_->C_Finalize(nullptr);
    ::dlclose(handle_);
}

void Pkcs11Module::SessionOpened(CK_SLOT_ID slot) {
    const std::lock_guard lock(loginMutex_);
    // operator[] creates a slot entry with a count of zero on the first session.
    ++logins_[slot].openSessions;
}

void Pkcs11Module::SessionClosed(CK_SLOT_ID slot) {
    const std::lock_guard lock(loginMutex_);
    const auto found = logins_.find(slot);
    // Unknown slots are ignored. When the count reaches zero, the kept PIN is wiped and the entry
    // removed: with two sessions opened, only closing the second removes it.
    if (found != logins_.end() && --found->second.openSessions <= 0) {
        WipeString(found->second.userPin);
        logins_.erase(found);
    }
}

void Pkcs11Module::RememberUserLogin(CK_SLOT_ID slot, const std::string& pin) {
    const std::lock_guard lock(loginMutex_);
    // Creates the entry if it is missing; a previous PIN is wiped before it is overwritten.
    std::string& kept = logins_[slot].userPin;
    WipeString(kept);
    kept = pin;
}

void Pkcs11Module::ForgetUserLogin(CK_SLOT_ID slot) {
    const std::lock_guard lock(loginMutex_);
    const auto found = logins_.find(slot);
    // The entry and its session count stay; only the kept PIN is wiped.
    if (found != logins_.end()) {
        WipeString(found->second.userPin);
    }
}

bool Pkcs11Module::IsUserLoginPin(CK_SLOT_ID slot, const std::string& pin) const {
    const std::lock_guard lock(loginMutex_);
    const auto found = logins_.find(slot);
    // An empty kept PIN means no user login is known, so even an empty pin does not match.
    if (found == logins_.end() || found->second.userPin.empty()) {
        return false;
    }
    const std::string& kept = found->second.userPin;
    // The lengths are compared first, then the bytes with CRYPTO_memcmp, whose time does not
    // depend on where they differ.
    return kept.size() == pin.size() && CRYPTO_memcmp(kept.data(), pin.data(), pin.size()) == 0;
}

std::vector<CK_SLOT_ID> Pkcs11Module::SlotList(bool tokenPresent) const {
    // The list can grow between the two calls when a token arrives.
    for (;;) {
        CK_ULONG count = 0;
        // The first call passes no buffer and gets only the count.
        CheckRv(functions_->C_GetSlotList(tokenPresent ? CK_TRUE : CK_FALSE, nullptr, &count), "C_GetSlotList");
        std::vector<CK_SLOT_ID> slots(count);
        const CK_RV rv = functions_->C_GetSlotList(tokenPresent ? CK_TRUE : CK_FALSE, slots.data(), &count);
        // Too small means the count grew since the first call, so both calls are repeated with the
        // new size.
        if (rv == CKR_BUFFER_TOO_SMALL) {
            continue;
        }
        CheckRv(rv, "C_GetSlotList");
        // The second call may report fewer slots than the first, so the vector is cut to that
        // count.
        slots.resize(count);
        return slots;
    }
}

Pkcs11SlotInfo Pkcs11Module::SlotInfo(CK_SLOT_ID slot) const {
    CK_SLOT_INFO info{};
    CheckRv(functions_->C_GetSlotInfo(slot, &info), "C_GetSlotInfo");
    return {slot, TrimPaddedText(info.slotDescription, sizeof info.slotDescription),
            TrimPaddedText(info.manufacturerID, sizeof info.manufacturerID), info.flags};
}

Pkcs11TokenInfo Pkcs11Module::TokenInfo(CK_SLOT_ID slot) const {
    CK_TOKEN_INFO info{};
    CheckRv(functions_->C_GetTokenInfo(slot, &info), "C_GetTokenInfo");
    return {TrimPaddedText(info.label, sizeof info.label),
            TrimPaddedText(info.manufacturerID, sizeof info.manufacturerID),
            TrimPaddedText(info.model, sizeof info.model), TrimPaddedText(info.serialNumber, sizeof info.serialNumber),
            info.flags};
}

bool Pkcs11Module::HasMechanism(CK_SLOT_ID slot, CK_MECHANISM_TYPE mechanism) const {
    CK_ULONG count = 0;
    CheckRv(functions_->C_GetMechanismList(slot, nullptr, &count), "C_GetMechanismList");
    std::vector<CK_MECHANISM_TYPE> mechanisms(count);
    // The same two-call pattern as the slot list, but without a retry: a list that grew in between
    // raises from CheckRv.
    CheckRv(functions_->C_GetMechanismList(slot, mechanisms.data(), &count), "C_GetMechanismList");
    mechanisms.resize(count);
    return std::find(mechanisms.begin(), mechanisms.end(), mechanism) != mechanisms.end();
}

std::shared_ptr<Pkcs11Module> Pkcs11ModuleRegistry::Acquire(const std::string& name, const std::string& reserved) {
    std::string file = name;
    std::string folder;
    // A bare name is resolved by the module search and loads with the current folder unchanged; a
    // name with a slash is used as given, and its folder becomes current during loading.
    if (name.find('/') == std::string::npos) {
        const std::optional<std::string> found = platform::SearchModule(name);
        if (!found) {
            RaiseLoadFailure(name, "not found on the module search");
        }
        file = *found;
    } else {
        folder = fs::path(name).parent_path().string();
    }
    std::error_code error;
    // Canonical form resolves links and relative parts, so one file gets one key; a missing file
    // fails here with the system's message.
    const fs::path canonical = fs::canonical(file, error);
    if (error) {
        RaiseLoadFailure(name, error.message());
    }
    // The newline separates the path from the reserved text, so one file with "" and with "cfg"
    // gets two registry entries.
    const std::string key = canonical.string() + '\n' + reserved;

    Registry& registry = TheRegistry();
    // The lock is held through loading, so a second caller for the same key waits and then finds
    // the shared module.
    const std::lock_guard lock(registry.mutex);
    // operator[] inserts an empty weak entry if none exists, and lock() answers null for an empty
    // or expired entry.
    if (std::shared_ptr<Pkcs11Module> existing = registry.modules[key].lock()) {
        return existing;
    }

    // The folder stays current until Acquire returns or throws.
    const CurrentFolderScope currentFolder(folder);
    ::dlerror();
    // RTLD_NOW resolves every symbol at load, so unresolved symbols fail here rather than at a
    // later call; RTLD_LOCAL keeps the module's symbols out of the global scope.
    void* handle = ::dlopen(canonical.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = ::dlerror();
        RaiseLoadFailure(name, reason ? reason : "unknown loader failure");
    }
    auto getFunctionList = reinterpret_cast<CK_C_GetFunctionList>(::dlsym(handle, "C_GetFunctionList"));
    CK_FUNCTION_LIST* functions = nullptr;
    if (!getFunctionList) {
        ::dlclose(handle);
        RaiseLoadFailure(name, "no C_GetFunctionList");
    }
    // A null function list that comes with CKR_OK is reported as CKR_GENERAL_ERROR.
    if (const CK_RV rv = getFunctionList(&functions); rv != CKR_OK || !functions) {
        ::dlclose(handle);
        throw Pkcs11Error("C_GetFunctionList", rv == CKR_OK ? CKR_GENERAL_ERROR : rv);
    }
    // pReserved is a non-const pointer, so a modifiable copy is passed; an empty reserved text
    // passes null.
    std::string reservedCopy = reserved;
    CK_C_INITIALIZE_ARGS args{};
    args.flags = CKF_OS_LOCKING_OK;
    args.pReserved = reserved.empty() ? nullptr : reservedCopy.data();
    if (const CK_RV rv = functions->C_Initialize(&args); rv != CKR_OK) {
        ::dlclose(handle);
        throw Pkcs11Error("C_Initialize", rv);
    }

    // The deleter takes the registry lock and destroys the module, which finalises and unloads it.
    // It then removes the entry only if that entry is still expired, because an Acquire that ran
    // after the last release may already have stored a new module under the same key.
    std::shared_ptr<Pkcs11Module> module(new Pkcs11Module(canonical.string(), handle, functions),
                                         [key](Pkcs11Module* released) {
                                             Registry& owner = TheRegistry();
                                             const std::lock_guard releaseLock(owner.mutex);
                                             delete released;
                                             const auto entry = owner.modules.find(key);
                                             if (entry != owner.modules.end() && entry->second.expired()) {
                                                 owner.modules.erase(entry);
                                             }
                                         });
    registry.modules[key] = module;
    return module;
}

int Pkcs11ModuleRegistry::LoadedCount() {
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    int count = 0;
    for (const auto& [key, module] : registry.modules) {
        // Expired entries not yet removed are not counted.
        count += module.expired() ? 0 : 1;
    }
    return count;
}

} // namespace qo
