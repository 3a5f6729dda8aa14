#pragma once

// Components that other makers ship as libraries (the tablet SDK, the DaDiz utility component) are plugins:
// shared libraries loaded by bare file name from the module search folders, with one factory function.

#include "common/plugin_abi.h"

#include <memory>
#include <string>

namespace qo {

// A loaded plugin library. The library is never unmapped, even when the last reference goes, so that
// objects it created stay valid for the rest of the run.
class TPluginLibrary {
public:
    // Loads a library named by a bare file name ("x.dll", "libx.so", "x"), found on the module search
    // folders. A name with a folder part, an empty name, or a library that is not found or does not load
    // raises QOException.
    static std::shared_ptr<TPluginLibrary> Load(const std::string& fileName);
    // Loads a library named by a bare file name from that folder only (the name or its candidates "libx.so",
    // "x.so"), never through the search folders or the loader's path. Failures raise as Load's do.
    static std::shared_ptr<TPluginLibrary> LoadFromFolder(const std::string& folder, const std::string& fileName);

    const std::string& Path() const { return path_; }
    void* Symbol(const char* name) const;

private:
    struct THandleCloser {
        void operator()(void* handle) const noexcept;
    };
    struct TConstruction {}; // only Open makes libraries
    static void CheckBareName(const std::string& fileName);
    static std::shared_ptr<TPluginLibrary> Open(const std::string& path);

public:
    TPluginLibrary(TConstruction, void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}

private:
    std::unique_ptr<void, THandleCloser> handle_;
    std::string path_;
};

struct TPluginObjectReleaser {
    void operator()(QoPluginObject* object) const noexcept {
        if (object && object->functions && object->functions->Release) {
            object->functions->Release(object);
        }
    }
};

using TPluginObjectPtr = std::unique_ptr<QoPluginObject, TPluginObjectReleaser>;

// Creates an object of the class from the library's factory. Nothing is registered with the system. When the
// library has no factory or the factory fails, `object` is left untouched and the answer is false.
bool CreateComObjectFromDll(const std::string& classId, const TPluginLibrary& library, TPluginObjectPtr& object);

} // namespace qo
