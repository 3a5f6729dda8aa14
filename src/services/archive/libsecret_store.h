#pragma once

#include "services/archive/secret_store.h"

namespace qo {

// The login keyring through the desktop's Secret Service (libsecret), under the schema
// "com.orvanta.quillora.ServicePassword" with the attributes "service" and "user". libsecret and the GLib calls
// it needs are bound with dlopen on the first store or look-up, so a start that needs no password never maps
// them; a library that cannot be bound fails that call like a missing Secret Service.
class TLibsecretStore : public ISecretStore {
public:
    void StoreSecret(const std::string& service, const std::string& user, const std::string& secret) override;
    std::optional<std::string> LookupSecret(const std::string& service, const std::string& user) override;
};

// libsecret keeps its connection to the session bus for the rest of the process. Tests run many cases in one
// process, each on a session bus of its own that ends with it: this drops the connection, so that the next use
// connects to the bus of the moment. Does nothing while libsecret is not loaded. The program never calls it.
void DisconnectSecretServiceForTesting();

} // namespace qo
