/*
 * Keeps settings in an ini file or in a registry key below a root, through one class whose objects
 * hold only the kind of store, the root and the path. Each read or write opens the store anew
 * through the platform layer inside OnStore, which turns a platform failure into a QOException.
 * Integers read as text pass through ParseStoredInteger, and registry section names become key
 * paths through JoinKeyPath.
 */
#include "core/settings/setting_store.h"

#include "common/qo_exception.h"
#include "common/session_environment.h"
#include "common/text_utils.h"
#include "platform/ini_file.h"
#include "platform/platform_error.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <sys/stat.h>
#include <utility>

namespace qo {

namespace fs = std::filesystem;
using platform::RegistryValueKind;

namespace {

// Settings files may hold passwords in their stored form: nobody else reads them.
constexpr unsigned kStoreFileMode = 0600;

// Runs one store access and returns its result unchanged; a PlatformError becomes a QOException
// with the same message, and any other exception passes through.
template <typename Action> auto OnStore(Action&& action) -> decltype(action()) {
    try {
        return action();
    } catch (const platform::PlatformError& e) {
        throw QOException(e.what());
    }
}

// A write replaces the file by a new one made in the same folder (creating missing folders first), so the
// nearest folder that exists must take new files and an existing file must be writable.
bool CanReplaceFile(const fs::path& file) {
    std::error_code error;
    const auto status = fs::status(file, error);
    // A path that exists but is a folder or another non-regular file, or a file HasWriteAccess
    // refuses, cannot be replaced.
    if (fs::exists(status) && (!fs::is_regular_file(status) || !HasWriteAccess(file.string()))) {
        return false;
    }
    // Walks up to the nearest existing folder, under which missing folders would be made; the loop
    // ends at the root, where parent_path gives the path itself.
    for (fs::path folder = file.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        const auto folderStatus = fs::status(folder, error);
        if (fs::exists(folderStatus)) {
            return fs::is_directory(folderStatus) && HasWriteAccess(folder.string());
        }
        if (folder == folder.parent_path()) {
            break;
        }
    }
    return false;
}

} // namespace

std::optional<int> ParseStoredInteger(std::string_view text) {
    bool negative = false;
    // One sign only: from_chars on an unsigned type takes no further sign, so "--5" or "+-5" yield
    // nothing.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.starts_with("$")) {
        base = 16;
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t magnitude = 0;
    // The whole rest must be digits of the base, so "12x" fails; a value past 64 bits also fails.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    if (base == 16) {
        // Hexadecimal spells the 32 bits of the number: "0xFFFFFFFF" is -1.
        if (magnitude > std::numeric_limits<std::uint32_t>::max()) {
            return std::nullopt;
        }
        const auto bits = static_cast<std::uint32_t>(magnitude);
        // The sign negates the 32 bits modulo 2^32: "-0x1" gives 0xFFFFFFFF, which reads as -1,
        // and "-$10" gives -16.
        return static_cast<std::int32_t>(negative ? 0u - bits : bits);
    }
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 31;
    // A negative decimal may reach 2^31, so "-2147483648" parses while "2147483648" gives nothing.
    if (magnitude > (negative ? kLimit : kLimit - 1)) {
        return std::nullopt;
    }
    return negative ? static_cast<int>(-static_cast<std::int64_t>(magnitude)) : static_cast<int>(magnitude);
}

std::string JoinKeyPath(std::string_view left, std::string_view right) {
    std::string joined;
    for (std::string_view part : {left, right}) {
        while (!part.empty() && part.front() == '\\') {
            part.remove_prefix(1);
        }
        while (!part.empty() && part.back() == '\\') {
            part.remove_suffix(1);
        }
        if (part.empty()) {
            continue;
        }
        if (!joined.empty()) {
            joined += '\\';
        }
        joined += part;
    }
    return joined;
}

TRegIniStore::TRegIniStore(TStorePathType pathType, platform::RegistryRoot root, std::string path)
    : pathType_(pathType), root_(root), path_(std::move(path)) {}

TRegIniStore TRegIniStore::Ini(fs::path file) {
    return TRegIniStore(TStorePathType::Ini, platform::RegistryRoot::CurrentUser, file.string());
}

TRegIniStore TRegIniStore::Registry(platform::RegistryRoot root, std::string keyPath) {
    return TRegIniStore(TStorePathType::Registry, root, std::move(keyPath));
}

fs::path TRegIniStore::File() const {
    return pathType_ == TStorePathType::Ini ? fs::path(path_) : platform::HiveFile(root_);
}

std::string TRegIniStore::SectionKey(std::string_view section) const {
    return JoinKeyPath(path_, section);
}

std::string TRegIniStore::ReadString(std::string_view section, std::string_view key,
                                     std::string_view defaultValue) const {
    return OnStore([&] {
        std::optional<std::string> value;
        if (pathType_ == TStorePathType::Ini) {
            value = platform::IniFile(path_, kStoreFileMode).ReadString(section, key);
        } else {
            value = platform::OpenHive(root_).ReadString(SectionKey(section), key);
        }
        return value ? std::move(*value) : std::string(defaultValue);
    });
}

int TRegIniStore::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const {
    return OnStore([&] {
        std::optional<std::string> text;
        if (pathType_ == TStorePathType::Ini) {
            text = platform::IniFile(path_, kStoreFileMode).ReadString(section, key);
        } else {
            const platform::RegistryHive hive = platform::OpenHive(root_);
            const std::string keyPath = SectionKey(section);
            // A DWORD value is taken first, as signed 32 bits so 0xFFFFFFFF gives -1; only without
            // one is a text value tried.
            if (const auto number = hive.ReadDword(keyPath, key)) {
                return static_cast<int>(static_cast<std::int32_t>(*number));
            }
            text = hive.ReadString(keyPath, key);
        }
        // Text that is no number or does not fit 32 bits falls back to the default, as does a
        // missing value.
        return text ? ParseStoredInteger(*text).value_or(defaultValue) : defaultValue;
    });
}

bool TRegIniStore::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
    // Any non-zero integer is true: "2" or "0x10" read as true, while "true" is no number and
    // gives the default.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

std::vector<std::string> TRegIniStore::ReadSections() const {
    return OnStore([&] {
        if (pathType_ == TStorePathType::Ini) {
            return platform::IniFile(path_, kStoreFileMode).Sections();
        }
        std::vector<std::string> names = platform::OpenHive(root_).SubKeys(path_);
        // Stable, so names that differ only in case keep the order the hive listed them in.
        std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            return UpperCaseAscii(a) < UpperCaseAscii(b);
        });
        return names;
    });
}

void TRegIniStore::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    OnStore([&] {
        if (pathType_ == TStorePathType::Ini) {
            platform::IniFile(path_, kStoreFileMode).WriteString(section, key, value);
        } else {
            platform::OpenHive(root_).WriteString(SectionKey(section), key, value);
        }
    });
}

void TRegIniStore::WriteInteger(std::string_view section, std::string_view key, int value) {
    if (pathType_ == TStorePathType::Ini) {
        WriteString(section, key, std::to_string(value));
        return;
    }
    OnStore([&] {
        platform::RegistryHive hive = platform::OpenHive(root_);
        const std::string keyPath = SectionKey(section);
        // A value that an administrator wrote as text stays text.
        if (hive.ValueKind(keyPath, key) == RegistryValueKind::String) {
            hive.WriteString(keyPath, key, std::to_string(value));
        } else {
            // Any other kind, including whatever ValueKind reports for an absent value, becomes a
            // DWORD of the same bits: -1 is stored as 0xFFFFFFFF.
            hive.WriteDword(keyPath, key, static_cast<std::uint32_t>(value));
        }
    });
}

void TRegIniStore::WriteBool(std::string_view section, std::string_view key, bool value) {
    // Booleans go through WriteString in both kinds of store, so the registry holds them as text,
    // which ReadInteger then parses.
    WriteString(section, key, value ? "1" : "0");
}

bool TRegIniStore::IsWritable() const {
    return CanReplaceFile(File());
}

bool TRegIniStore::RestrictToOwner() const {
    if (pathType_ != TStorePathType::Ini) {
        return true;
    }
    struct stat status {};
    // A file that cannot be stat'ed, such as a missing one, or that already gives group and others
    // no right, needs no change.
    if (stat(path_.c_str(), &status) != 0 || (status.st_mode & 077) == 0) {
        return true;
    }
    // Masking with 07700 keeps the owner's rights and the setuid, setgid and sticky bits and drops
    // the file-type bits: mode 0644 becomes 0600.
    return chmod(path_.c_str(), status.st_mode & 07700) == 0;
}

} // namespace qo
