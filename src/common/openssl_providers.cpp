#include "common/openssl_providers.h"

#include "common/openssl_error.h"

#include <mutex>
#include <openssl/provider.h>

namespace qo {

namespace {

// Providers stay loaded for the life of the process; their handles are never released.
void LoadProvider(const char* name) {
    if (!OSSL_PROVIDER_load(nullptr, name)) {
        ThrowOpenSslError(std::string("cannot load the OpenSSL provider \"") + name + "\"");
    }
}

} // namespace

void LoadOpenSslProviders() {
    static std::once_flag loaded;
    // An exception leaves the flag unset, so a later call tries again.
    std::call_once(loaded, [] {
        LoadProvider("default");
        LoadProvider("legacy");
    });
}

} // namespace qo
