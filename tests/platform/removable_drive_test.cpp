/*
 * Checks IsOnRemovableDrive against a fake mount table and a fake sysfs tree in the temporary
 * root. Each mountinfo line names a device number, and the sysfs tree links that number to a
 * partition under a disk whose removable flag and device path are set per case.
 * SetSystemFilesForTesting must point the lookup at these files before any query.
 */
#include "platform/removable_drive.h"
#include "support/file_fixtures.h"
#include "support/temp_environment.h"

#include <gtest/gtest.h>

namespace qo::platform {
namespace {

namespace fs = std::filesystem;

// A fake sysfs: /sys/dev/block/<major:minor> links into /sys/devices as on a real system.
void AddBlockDevice(const fs::path& sysfs, const std::string& majorMinor, const std::string& diskPath,
                    const std::string& partition, const std::string& removable) {
    // The removable flag sits in the disk's directory, one level above the partition the device
    // link reaches, so the card case can only come out true if the lookup goes from partition to
    // disk.
    const fs::path disk = sysfs / "devices" / diskPath;
    test::WriteFileBytes(disk / "removable", removable + "\n");
    test::WriteFileBytes(disk / partition / "partition", "1\n");
    fs::create_directories(sysfs / "dev" / "block");
    // The target is relative, ../../devices seen from dev/block, so the link resolves inside the
    // fake tree rather than the real /sys.
    fs::create_directory_symlink(fs::path("../../devices") / diskPath / partition,
                                 sysfs / "dev" / "block" / majorMinor);
}

TEST(RemovableDriveTest, TheMountsDeviceDecides) {
    const fs::path root = test::TempEnvironment::Current().Root();
    const fs::path sysfs = root / "sys";
    AddBlockDevice(sysfs, "8:1", "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda", "sda1", "0");
    AddBlockDevice(sysfs, "8:17", "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/block/sdb", "sdb1", "0");
    AddBlockDevice(sysfs, "179:1", "platform/fe340000.mmc/mmc_host/mmc0/mmc0:aaaa/block/mmcblk0", "mmcblk0p1", "1");
    const fs::path mountInfo = root / "mountinfo";
    // The \040 in the mount points is the mount table's escape for a space, which is why the cases
    // below use a real blank.
    test::WriteFileBytes(mountInfo, "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                                    "30 22 8:17 / /media/user/USB\\040STICK rw,nosuid - vfat /dev/sdb1 rw\n"
                                    "31 22 179:1 / /media/user/card rw - vfat /dev/mmcblk0p1 rw\n"
                                    "32 22 0:45 / /media/user/card/net rw - nfs server:/share rw\n"
                                    "33 22 8:1 / /media/user/USB\\040STICK/bound rw - ext4 /dev/sda1 rw\n");
    SetSystemFilesForTesting(mountInfo.string(), sysfs.string());

    const std::pair<const char*, bool> cases[] = {
        {"/home/user/qoca", false},               // fixed disk
        {"/media/user/USB STICK/qoca", true},     // on a USB bus
        {"/media/user/USB STICKER/qoca", false},  // a name that only starts like the mount point
        {"/media/user/USB STICK/bound/x", false}, // a deeper mount hides the stick
        {"/media/user/card/qoca", true},          // removable = 1
        {"/media/user/card/net/qoca", false},     // no block device
        {"", false},
    };
    for (const auto& [path, removable] : cases) {
        EXPECT_EQ(IsOnRemovableDrive(path), removable) << path;
    }

    // With the mount table missing, even the card that was removable above reads as not removable.
    SetSystemFilesForTesting((root / "missing").string(), sysfs.string());
    EXPECT_FALSE(IsOnRemovableDrive("/media/user/card/qoca"));
}

} // namespace
} // namespace qo::platform
