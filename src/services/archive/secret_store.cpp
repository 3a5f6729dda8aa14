/*
 * Keeps one process-wide secret store. An installed store is used when there is one; otherwise the
 * Secret Service keyring object answers, and it is built the first time it is needed.
 */
#include "services/archive/secret_store.h"

#include "services/archive/libsecret_store.h"

#include <atomic>

namespace qo {
namespace {

std::atomic<ISecretStore*> installedStore{nullptr};

} // namespace

ISecretStore* SetSecretStore(ISecretStore* store) {
    // exchange swaps the pointer in one atomic step, so the caller gets back exactly the store
    // that it displaced.
    return installedStore.exchange(store);
}

ISecretStore& GetSecretStore() {
    if (ISecretStore* store = installedStore.load()) {
        return *store;
    }
    // A function-local static is built once, on the first call that finds no installed store, and
    // lives until the process ends.
    static TLibsecretStore keyring;
    return keyring;
}

} // namespace qo
