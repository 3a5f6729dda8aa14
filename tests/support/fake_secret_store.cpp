/*
 * An in-memory login keyring for tests: construction installs the object as the secret store and
 * keeps the one it replaced, and destruction puts that one back. While Available is false, both
 * store and lookup throw.
 */
#include "support/fake_secret_store.h"

#include "common/qo_exception.h"

namespace qo::test {

FakeSecretStore::FakeSecretStore() : previous_(SetSecretStore(this)) {}

FakeSecretStore::~FakeSecretStore() {
    SetSecretStore(previous_);
}

void FakeSecretStore::StoreSecret(const std::string& service, const std::string& user, const std::string& secret) {
    if (!Available) {
        throw QOException("The login keyring did not store the password: no Secret Service answers");
    }
    // Entries are keyed by the service and user pair, so storing for the same pair again
    // overwrites the earlier secret.
    Entries[{service, user}] = secret;
}

std::optional<std::string> FakeSecretStore::LookupSecret(const std::string& service, const std::string& user) {
    // The lookup is counted before the availability check, so a lookup that throws still counts.
    ++Lookups;
    if (!Available) {
        throw QOException("The login keyring cannot be read: no Secret Service answers");
    }
    const auto found = Entries.find({service, user});
    return found == Entries.end() ? std::nullopt : std::optional<std::string>(found->second);
}

} // namespace qo::test
