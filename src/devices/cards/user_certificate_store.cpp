/*
 * Opens an NSS certificate database as a PKCS#11 store. It picks the user's or the machine's
 * folder, returns early for a folder that is not there, and loads the software token module with
 * an init text built from the folder. It then opens a session on the database token and, when
 * asked and the token requires it, logs in with a password asked of the user. The module is set up
 * only while the store is closed, and the session only while the store has none, so a later call
 * on an opened store answers true at once.
 */
#include "devices/cards/user_certificate_store.h"

#include "common/program_log.h"
#include "common/qo_exception.h"
#include "common/secure_wipe.h"
#include "devices/cards/device_prompts.h"
#include "devices/cards/pkcs11/token_certificate_store.h"

#include <cstdlib>
#include <filesystem>

namespace qo {

namespace {

constexpr const char* kSoftTokenModule = "libsoftokn3.so";
constexpr const char* kDatabaseTokenLabel = "NSS Certificate DB";

// A function-local static, so the override exists on first use; empty means the default machine
// folder.
std::string& MachineFolderOverride() {
    static std::string folder;
    return folder;
}

// For example, folder /etc/pki/nssdb with readOnly gives configdir='sql:/etc/pki/nssdb'
// certPrefix='' keyPrefix='' secmod='secmod.db' flags=readOnly.
std::string InitText(const std::string& folder, bool readOnly) {
    std::string text = "configdir='sql:" + folder + "' certPrefix='' keyPrefix='' secmod='secmod.db'";
    if (readOnly) {
        text += " flags=readOnly";
    }
    return text;
}

// Answers the first slot whose token label equals the database token's label exactly; when none
// matches it throws rather than opening an arbitrary slot.
CK_SLOT_ID DatabaseSlot(const Pkcs11Module& module) {
    for (const CK_SLOT_ID slot : module.SlotList(true)) {
        if (module.TokenInfo(slot).Label == kDatabaseTokenLabel) {
            return slot;
        }
    }
    throw QOException("The certificate database offers no token \"" + std::string(kDatabaseTokenLabel) + "\"");
}

// A wrong PIN (CKR_PIN_INCORRECT) asks again with the retry flag set, up to three tries. A refused
// request or any other PKCS#11 failure ends at once with false.
bool LogIn(TQoMemorySession& session, TQOTokenCertificateStore& store, Pkcs11Session& database) {
    for (int attempt = 1; attempt <= 3; ++attempt) {
        std::string password;
        const TStringWiper wiper(password);
        if (!RequestCertPassword(session, password, attempt > 1)) {
            return false;
        }
        try {
            store.Login(database, password);
            return true;
        } catch (const Pkcs11Error& error) {
            WriteLogLine(std::string("User certificate store: login failed: ") + error.what());
            if (error.Rv() != CKR_PIN_INCORRECT) {
                return false;
            }
        }
    }
    return false;
}

} // namespace

std::string UserCertificateDatabaseFolder(bool localMachine) {
    if (localMachine) {
        return MachineFolderOverride().empty() ? "/etc/pki/nssdb" : MachineFolderOverride();
    }
    const char* home = std::getenv("HOME");
    // With HOME unset this yields the path /.pki/nssdb.
    return std::string(home ? home : "") + "/.pki/nssdb";
}

void SetMachineCertificateDatabaseFolderForTesting(const std::string& folder) {
    MachineFolderOverride() = folder;
}

bool OpenUserCertificateStore(TQoMemorySession& session, TQOTokenCertificateStore& store, bool localMachine,
                              bool readOnly, bool login) {
    const std::string folder = UserCertificateDatabaseFolder(localMachine);
    std::error_code error;
    // The error_code overload turns an unreadable path into false instead of an exception, so it
    // is handled like a missing folder.
    if (!std::filesystem::is_directory(folder, error)) {
        WriteLogLine("User certificate store: no database in " + folder + "; the store is empty");
        return true;
    }
    if (!store.IsOpen()) {
        store.SetLibrary(kSoftTokenModule, InitText(folder, readOnly));
        store.SetPrivateKeyCertificatesOnly(true);
        try {
            store.Open();
        } catch (const Pkcs11Error& failure) {
            // The software token is already initialized in this process for the other database.
            if (failure.Rv() == CKR_CRYPTOKI_ALREADY_INITIALIZED) {
                throw QOException("The " + std::string(localMachine ? "machine's" : "user's") +
                                  " certificate database cannot open while the other one is in use");
            }
            throw;
        }
    }
    // A store that already holds a session counts as opened on the database; no second session or
    // login is attempted.
    if (store.SessionCount() > 0) {
        return true;
    }
    const CK_SLOT_ID slot = DatabaseSlot(store.Module());
    Pkcs11Session& database = store.OpenSession(slot);
    const bool needsLogin = (database.TokenInfo().Flags & CKF_LOGIN_REQUIRED) != 0;
    // Without login, or when the token needs none, the session stays open unauthenticated.
    if (login && needsLogin && !LogIn(session, store, database)) {
        // Closing the session makes the next call try the login again instead of taking the early
        // return above.
        store.CloseSession(database);
        return false;
    }
    return true;
}

} // namespace qo
