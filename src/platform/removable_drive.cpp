/*
 * Decides whether a path's mount lies on a removable or USB-attached block device. The path is
 * resolved, and the deepest matching mount point in the mountinfo file gives a major:minor number.
 * That number is then followed through sysfs to the disk, whose removable flag and bus path
 * decide. Both system locations sit in one guarded pair that tests can replace.
 */
#include "platform/removable_drive.h"

#include "platform/guarded_value.h"
#include "platform/text_lines.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace qo::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kMountInfo = "/proc/self/mountinfo";
constexpr const char* kSysfs = "/sys";

struct SystemFiles {
    std::string mountInfo;
    std::string sysfs;
};

GuardedValue<SystemFiles>& System() {
    static GuardedValue<SystemFiles> files({kMountInfo, kSysfs});
    return files;
}

// mountinfo writes blanks, tabs, newlines and backslashes in paths as octal escapes ("\040").
std::string Unescaped(std::string_view field) {
    const auto isOctal = [](char c) {
        return c >= '0' && c <= '7';
    };
    std::string out;
    for (std::size_t at = 0; at < field.size(); ++at) {
        if (field[at] == '\\' && at + 3 < field.size() && isOctal(field[at + 1]) && isOctal(field[at + 2]) &&
            isOctal(field[at + 3])) {
            // Three octal digits form one byte: \040 is 4*8+0 = 32, a blank. A backslash without
            // three octal digits after it is kept as it is.
            out += static_cast<char>((field[at + 1] - '0') * 64 + (field[at + 2] - '0') * 8 + (field[at + 3] - '0'));
            at += 3;
        } else {
            out += field[at];
        }
    }
    return out;
}

bool IsBelow(const std::string& path, const std::string& mountPoint) {
    // The '/' test after the prefix stops /media/usb from holding /media/usb2/file; the root mount
    // holds every path.
    return mountPoint == "/" || path == mountPoint || (path.starts_with(mountPoint) && path[mountPoint.size()] == '/');
}

// The "major:minor" of the mount holding the path: the deepest mount point above it, and of equal ones
// the last mounted, which hides the others.
std::optional<std::string> DeviceOfMount(const std::string& mountInfoFile, const std::string& path) {
    std::ifstream mounts(mountInfoFile);
    std::optional<std::string> device;
    std::size_t deepest = 0;
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string id, parent, majorMinor, root, mountPoint;
        if (!(fields >> id >> parent >> majorMinor >> root >> mountPoint)) {
            continue;
        }
        mountPoint = Unescaped(mountPoint);
        // For /media/x/f, the mounts / (length 1) and /media/x (length 8) both hold it, and
        // /media/x wins. With >=, a later line with an equally long mount point replaces an
        // earlier one. An unreadable file gives no lines and so no device.
        if (IsBelow(path, mountPoint) && mountPoint.size() >= deepest) {
            deepest = mountPoint.size();
            device = majorMinor;
        }
    }
    return device;
}

std::string FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return std::string(TrimBlanks(WithoutLineEnd(line)));
}

// A USB host controller's bus shows in the device's path as a folder "usb<number>".
bool HangsOnUsb(const fs::path& devicePath, const fs::path& sysfs) {
    for (const fs::path& part : devicePath.lexically_relative(sysfs)) {
        const std::string name = part.string();
        // Matches a part such as usb1 or usb12, but not usb alone or usb1-2.
        if (name.starts_with("usb") && name.size() > 3 &&
            name.find_first_not_of("0123456789", 3) == std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace

bool IsOnRemovableDrive(const std::string& path) {
    const auto [mountInfo, sysfs] = System().Get();
    std::error_code error;
    // weakly_canonical resolves links in the part of the path that exists, so a link onto a
    // removable drive is judged by its target.
    const fs::path resolved = fs::weakly_canonical(path, error);
    if (error || path.empty()) {
        return false;
    }
    const std::optional<std::string> device = DeviceOfMount(mountInfo, resolved.string());
    if (!device) {
        return false;
    }
    // /sys/dev/block/<major:minor> links to the device in the tree of buses it hangs on.
    const fs::path sysfsRoot = fs::canonical(sysfs, error);
    fs::path devicePath = fs::canonical(fs::path(sysfs) / "dev" / "block" / *device, error);
    if (error) {
        return false;
    }
    // A partition's sysfs folder holds a partition file and sits inside its disk's folder, which
    // carries the removable flag: sda1 is judged by sda.
    if (fs::exists(devicePath / "partition", error)) {
        devicePath = devicePath.parent_path();
    }
    // A missing removable file reads as an empty line and so as not removable, but the USB test
    // can still answer true.
    return FirstLine(devicePath / "removable") == "1" || HangsOnUsb(devicePath, sysfsRoot);
}

void SetSystemFilesForTesting(const std::string& mountInfoFile, const std::string& sysfsRoot) {
    System().Set({mountInfoFile.empty() ? kMountInfo : mountInfoFile, sysfsRoot.empty() ? kSysfs : sysfsRoot});
}

} // namespace qo::platform
