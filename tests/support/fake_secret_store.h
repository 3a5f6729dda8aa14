#pragma once

#include "services/archive/secret_store.h"

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace qo::test {

// A login keyring in memory. It installs itself for its lifetime (restoring the store it found); with
// Available false it answers as a session without a Secret Service.
class FakeSecretStore : public ISecretStore {
public:
    FakeSecretStore();
    ~FakeSecretStore() override;
    FakeSecretStore(const FakeSecretStore&) = delete;
    FakeSecretStore& operator=(const FakeSecretStore&) = delete;

    void StoreSecret(const std::string& service, const std::string& user, const std::string& secret) override;
    std::optional<std::string> LookupSecret(const std::string& service, const std::string& user) override;

    bool Available = true;
    // The entries by service and user.
    std::map<std::pair<std::string, std::string>, std::string> Entries;
    int Lookups = 0;

private:
    ISecretStore* previous_;
};

} // namespace qo::test
