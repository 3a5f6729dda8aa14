#pragma once

#include <string>

namespace qo::platform {

// Whether a path lies on a removable drive: the mount that holds it (/proc/self/mountinfo) lies on a block
// device whose disk has "removable" = 1 in sysfs, or that hangs on a USB bus. Any failure answers false.
// The two system folders can be replaced for tests by a fake mountinfo file and a fake sysfs tree.
bool IsOnRemovableDrive(const std::string& path);
void SetSystemFilesForTesting(const std::string& mountInfoFile, const std::string& sysfsRoot);

} // namespace qo::platform
