/*
 * Loads libcurl at run time, once per process, binds its entry points by name into one table and
 * starts its global state. Any failure is kept as text and raised again by every call to Curl().
 * ReleaseCurl ends the global state only after a load that succeeded.
 */
#include "services/transport/curl_library.h"

#include "common/qo_exception.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace qo {
namespace {

constexpr const char* kCurlSoname = "libcurl.so.4";

// The one record of the load. The handle is never closed, an entry stays null where its name was
// missing, and failure is empty only when every step succeeded.
struct TLoadedCurl {
    void* handle = nullptr;
    TCurlLibrary entries{};
    std::string failure;
};

TLoadedCurl& Loaded() {
    static TLoadedCurl loaded;
    return loaded;
}

std::once_flag& LoadOnce() {
    static std::once_flag once;
    return once;
}

// Each missing name leaves its entry null, but only the first is named in failure; binding still
// goes on through the rest.
template <typename Function> void Bind(void* handle, const char* name, Function& entry, std::string& failure) {
    entry = reinterpret_cast<Function>(dlsym(handle, name));
    if (!entry && failure.empty()) {
        failure = std::string(kCurlSoname) + " lacks " + name;
    }
}

void Load(TLoadedCurl& loaded) {
    // The library stays loaded to the end of the process: libcurl keeps global state that outlives handles.
    loaded.handle = dlopen(kCurlSoname, RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW resolves every symbol at load time, so an unusable library fails here rather than
    // at a later call.
    if (!loaded.handle) {
        const char* reason = dlerror();
        loaded.failure = std::string(kCurlSoname) + " cannot be loaded: " + (reason ? reason : "unknown reason");
        return;
    }
    TCurlLibrary& e = loaded.entries;
    std::string& failure = loaded.failure;
    Bind(loaded.handle, "curl_global_init", e.global_init, failure);
    Bind(loaded.handle, "curl_global_cleanup", e.global_cleanup, failure);
    Bind(loaded.handle, "curl_easy_init", e.easy_init, failure);
    Bind(loaded.handle, "curl_easy_cleanup", e.easy_cleanup, failure);
    Bind(loaded.handle, "curl_easy_reset", e.easy_reset, failure);
    Bind(loaded.handle, "curl_easy_setopt", e.easy_setopt, failure);
    Bind(loaded.handle, "curl_easy_getinfo", e.easy_getinfo, failure);
    Bind(loaded.handle, "curl_easy_strerror", e.easy_strerror, failure);
    Bind(loaded.handle, "curl_slist_append", e.slist_append, failure);
    Bind(loaded.handle, "curl_slist_free_all", e.slist_free_all, failure);
    Bind(loaded.handle, "curl_multi_init", e.multi_init, failure);
    Bind(loaded.handle, "curl_multi_cleanup", e.multi_cleanup, failure);
    Bind(loaded.handle, "curl_multi_add_handle", e.multi_add_handle, failure);
    Bind(loaded.handle, "curl_multi_remove_handle", e.multi_remove_handle, failure);
    Bind(loaded.handle, "curl_multi_perform", e.multi_perform, failure);
    Bind(loaded.handle, "curl_multi_poll", e.multi_poll, failure);
    Bind(loaded.handle, "curl_multi_info_read", e.multi_info_read, failure);
    Bind(loaded.handle, "curl_multi_strerror", e.multi_strerror, failure);
    // global_init is called only when every name bound, since a failed bind can leave it null.
    if (failure.empty() && e.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        failure = "libcurl cannot be initialised";
    }
}

} // namespace

const TCurlLibrary& Curl() {
    TLoadedCurl& loaded = Loaded();
    // Load never throws, so the flag is set after the first attempt even when it failed; a missing
    // library is not tried again.
    std::call_once(LoadOnce(), Load, loaded);
    if (!loaded.failure.empty()) {
        throw QOException(loaded.failure);
    }
    return loaded.entries;
}

void ReleaseCurl() {
    TLoadedCurl& loaded = Loaded();
    // A failed or never-started load has no global_cleanup to call, and clearing it makes a second
    // call do nothing.
    if (loaded.failure.empty() && loaded.entries.global_cleanup) {
        loaded.entries.global_cleanup();
        loaded.entries.global_cleanup = nullptr;
    }
}

} // namespace qo
