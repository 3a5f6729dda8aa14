/*
 * Loads plugin shared libraries and creates objects through the one factory function each exports.
 * Load and LoadFromFolder reject any name with a folder part, resolve it to a path through the
 * platform module search, and pass that path to Open, which dlopens it into a shared
 * TPluginLibrary. CreateComObjectFromDll looks up the factory in such a library and moves the
 * object it returns into a TPluginObjectPtr, which frees it through the object's own Release.
 */
#include "common/plugin_loader.h"

#include "common/qo_exception.h"
#include "platform/module_search.h"

#include <dlfcn.h>

namespace qo {

void TPluginLibrary::CheckBareName(const std::string& fileName) {
    // Outside input never picks a folder: only names, searched where the program's own modules live.
    if (fileName.empty() || fileName.find('/') != std::string::npos || fileName == "." || fileName == "..") {
        throw QOException("Invalid plugin library name: " + fileName);
    }
}

// RTLD_NOW resolves every symbol here, so a library with unresolved symbols fails to load rather
// than failing at its first call; RTLD_NODELETE keeps the library mapped after dlclose.
std::shared_ptr<TPluginLibrary> TPluginLibrary::Open(const std::string& path) {
    // A path with "/" makes dlopen load that file and search nothing.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        // dlerror may answer null, and the message then just ends after the colon.
        const char* error = dlerror();
        throw QOException("Plugin library " + path + " cannot be loaded: " + (error ? error : ""));
    }
    // TConstruction is private, so only members can call this public constructor that make_shared
    // needs.
    return std::make_shared<TPluginLibrary>(TConstruction{}, handle, path);
}

std::shared_ptr<TPluginLibrary> TPluginLibrary::Load(const std::string& fileName) {
    CheckBareName(fileName);
    const std::optional<std::string> path = platform::SearchModule(fileName);
    if (!path) {
        throw QOException("Plugin library not found: " + fileName);
    }
    return Open(*path);
}

std::shared_ptr<TPluginLibrary> TPluginLibrary::LoadFromFolder(const std::string& folder, const std::string& fileName) {
    CheckBareName(fileName);
    const std::optional<std::string> path = platform::SearchModuleInFolder(folder, fileName);
    if (!path) {
        throw QOException("Plugin library not found in " + folder + ": " + fileName);
    }
    return Open(*path);
}

void TPluginLibrary::THandleCloser::operator()(void* handle) const noexcept {
    dlclose(handle);
}

void* TPluginLibrary::Symbol(const char* name) const {
    return dlsym(handle_.get(), name);
}

bool CreateComObjectFromDll(const std::string& classId, const TPluginLibrary& library, TPluginObjectPtr& object) {
    const auto factory = reinterpret_cast<QoPluginFactory>(library.Symbol(QO_PLUGIN_FACTORY_SYMBOL));
    if (!factory) {
        return false;
    }
    QoPluginObject* created = nullptr;
    // A nonzero answer and a null object both count as failure, and `object` keeps what it held.
    if (factory(classId.c_str(), &created) != 0 || !created) {
        return false;
    }
    // Any object `object` held before is released through its own Release.
    object.reset(created);
    return true;
}

} // namespace qo
