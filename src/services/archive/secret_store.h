#pragma once

#include <optional>
#include <string>

namespace qo {

// Where a password that the user asks to remember is kept: the user's login keyring, never a settings or
// services store. An entry is found by the service's name and the login name it belongs to.
//
// The program's store is the Secret Service of the desktop session (libsecret_store.h); tests install a fake.
class ISecretStore {
public:
    virtual ~ISecretStore() = default;

    // Stores (or replaces) the entry. Raises QOException with the reason when no keyring takes it (no session
    // bus, no Secret Service, a locked keyring that stays locked); the reason never holds the secret.
    virtual void StoreSecret(const std::string& service, const std::string& user, const std::string& secret) = 0;
    // The entry's secret, or nothing when there is none. Raises QOException when no keyring answers.
    virtual std::optional<std::string> LookupSecret(const std::string& service, const std::string& user) = 0;
};

// Installs the store (borrowed; the installer keeps it alive while installed) and answers the previous one;
// nullptr returns to the program's own store.
ISecretStore* SetSecretStore(ISecretStore* store);
// The installed store, or the program's own (the Secret Service, bound on its first use).
ISecretStore& GetSecretStore();

} // namespace qo
