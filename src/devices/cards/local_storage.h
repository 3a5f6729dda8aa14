#pragma once

// Local key stores: PKCS#12 files that serve as signing devices. Type 1 stores are the "*.qoki" files of the
// machine data folder's "Velmont/" and open with the installation's key-store password; a type 2 store is any
// certificate file that the user or the host names, and its password is asked for.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qo {

class TQoMemorySession;
class TQOCertificateStore;

// Where a store type's password comes from.
enum class TLocalStoragePassword {
    None,
    Installation, // the installation value "KeyStorePassword", read when a store opens
    Request,      // asked of the host or the user
};

struct TLocalStorageInfo {
    std::string_view Folder; // empty: the type is not listed from disk
    std::string_view Description;
    TLocalStoragePassword Password;
};

// One row per store type: 0 none, 1 the machine's key stores, 2 a named file.
inline constexpr std::array<TLocalStorageInfo, 3> kLocalStorageInfo = {{
    {"", "", TLocalStoragePassword::None},
    {"Velmont", "Firma grafometrica", TLocalStoragePassword::Installation},
    {"", "", TLocalStoragePassword::Request},
}};

// The password that stands for "ask for it".
inline constexpr std::string_view kRequestPassword = "@REQUEST";

// The machine data folder + the type's folder + "/".
std::string GetLocalStorageTypeFolder(const TLocalStorageInfo& info);

class TQOLocalStorage {
public:
    // Type 1: the file name with extension, relative to the type folder; type 2: the file's full path.
    TQOLocalStorage(std::string location, std::uint8_t storageType);
    ~TQOLocalStorage();
    TQOLocalStorage(const TQOLocalStorage&) = delete;
    TQOLocalStorage& operator=(const TQOLocalStorage&) = delete;

    std::uint8_t StorageType() const { return storageType_; }
    const std::string& Location() const { return location_; }
    // The password of the last successful open; empty before one.
    const std::string& LastPassword() const { return lastPassword_; }

    // The password of the type: the installation's key-store password (nothing when none is configured),
    // "@REQUEST", or empty for a type without one.
    std::optional<std::string> GetPassword() const;
    std::string GetFolder() const;
    std::string GetFileName() const;
    // The file name without its extension: the store's name as a device.
    std::string GetDisplayName() const;
    const std::string& GetLocation() const { return location_; }

    // Loads the file and adds its certificate to target, with the private key only when ask is true. With
    // ask, a wrong password is asked for again (at most three questions after the first try) and a type-1
    // store without a private key is reported (message 25). False on any failure and on a cancelled question.
    bool Open(TQoMemorySession& session, TQOCertificateStore& target, bool ask);

private:
    void SetLastPassword(const std::string& password);

    std::string location_;
    std::uint8_t storageType_;
    std::string lastPassword_;
};

// The key stores found on disk, type by type, files in name order. A settings object owns one list.
class TQOLocalStorages {
public:
    TQOLocalStorages();

    void Refresh();
    void Clear() { items_.clear(); }
    int Count() const { return static_cast<int>(items_.size()); }
    TQOLocalStorage& GetItem(int index) const;
    // The first store whose display name equals the name, letter case ignored; nullptr for none.
    TQOLocalStorage* FindByName(std::string_view name) const;

private:
    std::vector<std::unique_ptr<TQOLocalStorage>> items_;
};

} // namespace qo
