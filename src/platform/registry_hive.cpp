/*
 * Maps each registry root to its hive file and creation mode, and carries out RegistryHive's reads
 * and writes. Reads go through one process-wide ParsedFileCache, so hives on the same path share a
 * parsed document. Writes first check names, key paths and text. They then give UpdateFileLocked
 * an edit that parses the bytes it is handed, applies a hive edit and re-encodes the result in the
 * file's own encoding.
 */
#include "platform/registry_hive.h"

#include "platform/hive_document.h"
#include "platform/hive_edit.h"
#include "platform/locked_file_update.h"
#include "platform/parsed_file_cache.h"
#include "platform/platform_error.h"
#include "platform/text_encoding.h"
#include "platform/xdg_dirs.h"

namespace qo::platform {

namespace fs = std::filesystem;

namespace {

// The user's hive is the user's alone; the machine's hive is root's, and every user reads it.
struct HivePlace {
    RegistryRoot root;
    const char* fileName;
    unsigned fileMode;
};
constexpr HivePlace kHivePlaces[] = {
    {RegistryRoot::CurrentUser, "HKEY_CURRENT_USER.reg", 0600},
    {RegistryRoot::LocalMachine, "HKEY_LOCAL_MACHINE.reg", 0644},
};

const HivePlace& PlaceOf(RegistryRoot root) {
    for (const HivePlace& place : kHivePlaces) {
        if (place.root == root) {
            return place;
        }
    }
    // Reached only for a RegistryRoot value that the table does not list.
    throw PlatformError("unknown registry root");
}

std::shared_ptr<const HiveDocument> LoadHive(const fs::path& file) {
    // A function-local static: it is built on first use and shared by every hive file, with
    // entries keyed by path.
    static ParsedFileCache<HiveDocument> cache(&ParseHive);
    return cache.Get(file);
}

// What a hive line could not give back as written is refused rather than stored broken.
void CheckText(const fs::path& file, std::string_view text, const char* what, bool isValue = false) {
    const auto refuse = [&](const std::string& why) {
        throw PlatformError("cannot write to " + file.string() + ": a registry " + what + " " + why);
    };
    // The three-argument view keeps the NUL, where a plain literal would end at it; values skip
    // this test and only need valid UTF-8.
    if (!isValue && text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
        refuse("cannot hold a line break or NUL");
    }
    if (!IsValidUtf8(text)) {
        refuse("must be valid UTF-8 text");
    }
}

void CheckKeyPath(const fs::path& file, std::string_view keyPath) {
    CheckText(file, keyPath, "key name");
    if (KeyPathParts(keyPath).size() > kDeepestKeyPath) {
        throw PlatformError("cannot write to " + file.string() + ": the key path is deeper than " +
                            std::to_string(kDeepestKeyPath) + " levels");
    }
}

// An edit of the hive as it is now, answered in the file's own encoding (see EncodeStoreRewrite).
template <typename Edit> FileChange InFileEncoding(const fs::path& file, Edit edit) {
    // File is captured by reference, so the change must run while the caller's path lives, as it
    // does inside UpdateFileLocked. A current of nothing parses as empty text, and the edit works
    // on the bytes passed in rather than on the cached document.
    return [&file, edit](std::optional<std::string_view> current) -> std::optional<std::string> {
        const HiveDocument hive = ParseHive(std::string(current.value_or("")), file);
        const std::optional<std::string> text = edit(hive);
        // When the edit gives no text, no bytes are returned; otherwise encoding in hive.form may
        // throw PlatformError.
        return text ? std::optional(EncodeStoreRewrite(file, hive.form, *text)) : std::nullopt;
    };
}

// data: the value as it stands right of '=' (see hive_edit.h).
void WriteValueData(const fs::path& file, unsigned fileMode, std::string_view keyPath, std::string_view name,
                    const std::string& data) {
    // Both checks run before UpdateFileLocked, so a refused key path or name throws without
    // touching the file.
    CheckKeyPath(file, keyPath);
    CheckText(file, name, "value name");
    UpdateFileLocked(file, fileMode, InFileEncoding(file, [&](const HiveDocument& hive) {
                         return SetHiveValue(hive, keyPath, name, data);
                     }));
}

} // namespace

RegistryHive::RegistryHive(fs::path file, unsigned fileMode) : file_(std::move(file)), fileMode_(fileMode) {}

bool RegistryHive::KeyExists(std::string_view keyPath) const {
    const auto hive = LoadHive(file_);
    // The root key, a path that folds to empty, counts as existing even when the file is missing
    // or damaged.
    return FoldedKeyPath(keyPath).empty() || (hive && hive->FindKey(keyPath) != kNoIndex);
}

std::optional<RegistryValueKind> RegistryHive::ValueKind(std::string_view keyPath, std::string_view name) const {
    const auto hive = LoadHive(file_);
    const HiveValue* value = hive ? hive->FindValue(keyPath, name) : nullptr;
    return value ? std::optional(value->kind) : std::nullopt;
}

std::optional<std::string> RegistryHive::ReadString(std::string_view keyPath, std::string_view name) const {
    const auto hive = LoadHive(file_);
    const HiveValue* value = hive ? hive->FindValue(keyPath, name) : nullptr;
    // Only String values give text; a Dword or Other value under the name answers nothing, as a
    // missing one does.
    return value && value->kind == RegistryValueKind::String ? std::optional(hive->ValueText(*value)) : std::nullopt;
}

std::optional<std::uint32_t> RegistryHive::ReadDword(std::string_view keyPath, std::string_view name) const {
    const auto hive = LoadHive(file_);
    const HiveValue* value = hive ? hive->FindValue(keyPath, name) : nullptr;
    return value && value->kind == RegistryValueKind::Dword ? std::optional(value->dword) : std::nullopt;
}

std::vector<std::string> RegistryHive::SubKeys(std::string_view keyPath) const {
    const auto hive = LoadHive(file_);
    const std::uint32_t key = hive ? hive->FindKey(keyPath) : kNoIndex;
    std::vector<std::string> names;
    // Walks the key's children from firstChild along nextSibling until kNoIndex; a missing hive or
    // key starts at kNoIndex and gives an empty list.
    for (std::uint32_t child = key == kNoIndex ? kNoIndex : hive->keys[key].firstChild; child != kNoIndex;
         child = hive->keys[child].nextSibling) {
        names.emplace_back(hive->KeyName(child));
    }
    return names;
}

std::vector<std::string> RegistryHive::ValueNames(std::string_view keyPath) const {
    const auto hive = LoadHive(file_);
    const std::uint32_t key = hive ? hive->FindKey(keyPath) : kNoIndex;
    std::vector<std::string> names;
    for (std::uint32_t value = key == kNoIndex ? kNoIndex : hive->keys[key].firstValue; value != kNoIndex;
         value = hive->values[value].nextInKey) {
        names.push_back(hive->ValueName(hive->values[value]));
    }
    return names;
}

void RegistryHive::WriteString(std::string_view keyPath, std::string_view name, std::string_view value) {
    CheckText(file_, value, "value", true);
    WriteValueData(file_, fileMode_, keyPath, name, HiveStringData(value));
}

void RegistryHive::WriteDword(std::string_view keyPath, std::string_view name, std::uint32_t value) {
    WriteValueData(file_, fileMode_, keyPath, name, HiveDwordData(value));
}

void RegistryHive::DeleteValue(std::string_view keyPath, std::string_view name) {
    // A StatFile error is not caught here, so a file that cannot be examined throws rather than
    // counting as missing.
    if (!StatFile(file_)) {
        return; // nothing to remove, and no folder or lock file to create for it
    }
    UpdateFileLocked(file_, fileMode_, InFileEncoding(file_, [&](const HiveDocument& hive) {
                         return RemoveHiveValue(hive, keyPath, name);
                     }));
}

void RegistryHive::DeleteKey(std::string_view keyPath) {
    if (FoldedKeyPath(keyPath).empty()) {
        // Refused before the file is looked at, so it throws even when the hive does not exist.
        throw PlatformError("the root key of " + file_.string() + " cannot be deleted");
    }
    if (!StatFile(file_)) {
        return;
    }
    UpdateFileLocked(file_, fileMode_,
                     InFileEncoding(file_, [&](const HiveDocument& hive) { return RemoveHiveKey(hive, keyPath); }));
}

fs::path HiveFile(RegistryRoot root) {
    const fs::path below = fs::path("orvanta") / "registry" / PlaceOf(root).fileName;
    if (root == RegistryRoot::CurrentUser) {
        const std::string configHome = XdgConfigHome();
        // Without a home folder there is no user hive; an empty path reads as an empty hive and is never
        // written, rather than a path relative to the current folder.
        return configHome.empty() ? fs::path() : fs::path(configHome) / below;
    }
    const std::vector<std::string> folders = XdgConfigDirs();
    // Folders are tried in order, and the first that already holds the hive wins, so reads and
    // writes agree on one file.
    for (const std::string& folder : folders) {
        std::error_code ignored;
        if (fs::exists(fs::path(folder) / below, ignored)) {
            return fs::path(folder) / below;
        }
    }
    // When no folder has the hive, a first write creates it in the first folder.
    return fs::path(folders.front()) / below;
}

RegistryHive OpenHive(RegistryRoot root) {
    // The creation mode follows the root: a machine hive opened here is created 0644 and a user
    // hive 0600.
    return RegistryHive(HiveFile(root), PlaceOf(root).fileMode);
}

} // namespace qo::platform
