/*
 * Keeps and finds the services' passwords in the desktop login keyring through libsecret, which is
 * loaded at run time with dlopen instead of being linked. The first use loads the library once for
 * the whole process and binds four entry points; a failure to load or bind is kept and raised as
 * QOException on that call and every later one. Entries follow one schema with two string
 * attributes, "service" and "user", so each service and login name pair has one password. GLib
 * errors are freed and turned into QOException carrying their message.
 */
#include "services/archive/libsecret_store.h"

#include "common/qo_exception.h"

#include <dlfcn.h>
#include <libsecret/secret.h>

#include <mutex>

namespace qo {
namespace {

// Only this soname is tried; a system without it makes every keyring call raise.
constexpr const char* kLibsecretSoname = "libsecret-1.so.0";

struct TLibsecret {
    decltype(&secret_password_store_sync) password_store_sync;
    decltype(&secret_password_lookup_sync) password_lookup_sync;
    decltype(&secret_password_free) password_free;
    decltype(&g_error_free) error_free;
};

struct TLoadedLibsecret {
    TLibsecret entries{};
    std::string failure;
};

// Every entry is tried even after a failure, but only the first missing name is kept in the
// failure text.
template <typename Function> void Bind(void* handle, const char* name, Function& entry, std::string& failure) {
    entry = reinterpret_cast<Function>(dlsym(handle, name));
    if (!entry && failure.empty()) {
        failure = std::string(kLibsecretSoname) + " lacks " + name;
    }
}

// Any failure is written into loaded.failure instead of being thrown, so that call_once completes
// and the outcome is remembered.
void Load(TLoadedLibsecret& loaded) {
    // Stays loaded to the end of the process: GLib keeps global state (types, the D-Bus connection).
    void* handle = dlopen(kLibsecretSoname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        loaded.failure = std::string(kLibsecretSoname) + " cannot be loaded: " + (reason ? reason : "unknown reason");
        return;
    }
    TLibsecret& e = loaded.entries;
    Bind(handle, "secret_password_store_sync", e.password_store_sync, loaded.failure);
    Bind(handle, "secret_password_lookup_sync", e.password_lookup_sync, loaded.failure);
    Bind(handle, "secret_password_free", e.password_free, loaded.failure);
    // GLib comes with libsecret; dlsym finds it among the library's dependencies.
    Bind(handle, "g_error_free", e.error_free, loaded.failure);
}

// call_once makes concurrent first callers wait for a single Load; a failed load is never retried
// in that process.
const TLibsecret& Libsecret() {
    static TLoadedLibsecret loaded;
    static std::once_flag once;
    std::call_once(once, Load, loaded);
    // The kept failure is raised on every call, so callers see the same reason each time.
    if (!loaded.failure.empty()) {
        throw QOException(loaded.failure);
    }
    return loaded.entries;
}

// The attribute list ends with a null name; flags and the trailing reserved members are zero or
// null.
const SecretSchema kPasswordSchema = {
    "com.orvanta.quillora.ServicePassword",
    SECRET_SCHEMA_NONE,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"user", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr};

// Raises the GError's message (libsecret's and D-Bus's texts carry no secret) and frees it.
[[noreturn]] void RaiseError(const TLibsecret& library, GError* error, const std::string& what) {
    // A missing GError or one with no message gives "unknown reason" rather than a crash.
    std::string text = what + ": " + (error && error->message ? error->message : "unknown reason");
    if (error) {
        library.error_free(error);
    }
    throw QOException(text);
}

} // namespace

void TLibsecretStore::StoreSecret(const std::string& service, const std::string& user, const std::string& secret) {
    const TLibsecret& library = Libsecret();
    // The label the keyring shows: service "S" and user "u" give "qoca: S (u)".
    const std::string label = "qoca: " + service + " (" + user + ")";
    GError* error = nullptr;
    const gboolean stored =
        library.password_store_sync(&kPasswordSchema, SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr,
                                    &error, "service", service.c_str(), "user", user.c_str(), nullptr);
    // Either a false answer or a set error is taken as a failure.
    if (!stored || error) {
        RaiseError(library, error, "The login keyring did not store the password");
    }
}

std::optional<std::string> TLibsecretStore::LookupSecret(const std::string& service, const std::string& user) {
    const TLibsecret& library = Libsecret();
    GError* error = nullptr;
    // Looks in every collection of the keyring, since no collection is named.
    gchar* found = library.password_lookup_sync(&kPasswordSchema, nullptr, &error, "service", service.c_str(), "user",
                                                user.c_str(), nullptr);
    // An error wins over any value returned with it; that value is released first so it does not
    // stay allocated.
    if (error) {
        if (found) {
            library.password_free(found);
        }
        RaiseError(library, error, "The login keyring cannot be read");
    }
    // No matching entry is not an error: the caller gets nothing and can try other sources.
    if (!found) {
        return std::nullopt;
    }
    std::string secret(found);
    // secret_password_free clears the memory before it frees it.
    library.password_free(found);
    return secret;
}

void DisconnectSecretServiceForTesting() {
    // RTLD_NOLOAD only returns a handle when the library is already loaded, so this never loads it
    // just to disconnect.
    void* handle = dlopen(kLibsecretSoname, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!handle) {
        return;
    }
    if (const auto disconnect =
            reinterpret_cast<decltype(&secret_service_disconnect)>(dlsym(handle, "secret_service_disconnect"))) {
        disconnect();
    }
    // Drops only the reference taken by this call; the handle Load opened keeps the library
    // loaded.
    dlclose(handle);
}

} // namespace qo
