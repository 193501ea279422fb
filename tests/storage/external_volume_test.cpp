/*
 * Checks how external disks are described, both as one volume record per disk and as a larger
 * record with an entry per partition. A test first writes the facts that are looked up: a
 * simulated disk, the table from disk to GUID, the map from number to GUID, the smb.conf shares
 * and sometimes a share map. Mount table lines then say what is mounted where, and the calls
 * combine it all into names, sizes and a status. These sources are state outside the calls, so
 * they must be in place before a call is made. Trouble with a disk is expected in the status with
 * a result of 0, while null arguments give -1.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "storage/internal/ext_volume.h"
#include "testing/support/compare/log_lines.h"
#include "testing/support/fixtures/shares.h"
#include "testing/support/fixtures/storage.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin_disks.h"
#include "testing/support/standins/sys_tree.h"
#include "ylib_error.h"
#include "zelk_external_disk.h"
#include "zelk_share.h"

namespace {

using namespace ylib_testing;


// The records are large: on the heap, as callers keep them.
std::unique_ptr<EXT_DISK_PARTS_INFO> partsRecord()
{
    // make_unique zeroes the record, which would hide a field the call forgot to set; the fill on
    // the next line takes that cover away.
    auto parts = std::make_unique<EXT_DISK_PARTS_INFO>();
    std::memset(parts.get(), 0x5A, sizeof *parts); // the call must clear it
    return parts;
}

// A USB disk sdq of 16 MiB with GUID-Q, which owns "USB Disk 3", and a
// share map that names its second partition's share.
void writeUsbDisk()
{
    ylib_testing::addDisk("sdq", 16 * kMiB);
    writeFile(ZELK_USB_GUID_TABLE, "sdq=GUID-Q\n");
    // The number is found in two steps: sdq gives GUID-Q, and GUID-Q gives 3. The entry for
    // another GUID comes first so that taking the first line, number 1, would fail.
    writeFile(ZELK_USB_POSTFIX_MAP, "1=GUID-OTHER\n3=GUID-Q\n");
    ylib_testing::writeShareAccounts({});
    // The one Samba share lies on an internal volume, so no USB mount point in these tests
    // contains a share from smb.conf.
    ylib_testing::writeSmbConf("[music]\n\tpath=/volume1/music\n");
    // The section key is the disk's GUID and the partition number, so this entry is meant for sdq2
    // and not for sdq1.
    writeFile(ZELK_SHARE_MAP_FILE,
              "[GUID-Q|2]\n\tdisplay name=holiday\n\tpath=/volumeUSB1/usbshare1-2\n");
}

TEST(ExternalVolume, UsbShareAndDisplayNamesByTheRules)
{
    writeUsbDisk();
    // The two records number their names from different sources. With sdq1 on /volumeUSB2/usbshare
    // the volume record takes 2 from the mount path ("usbshare2", "USB Disk 2"), while the
    // partition entry takes 3 from the postfix map ("usbshare3", "USB Disk 3 Partition 1"). A
    // mount on /volumeUSB5 itself gives "usbshare5" in both, and the share word is added to the
    // share path.
    struct Case {
        const char *mountLines;
        bool pointExists; // sizes can be read
        bool backupDisk;
        // ZELKDiskUSBDevGetVolInfo
        const char *share, *sharePath, *display, *fsType;
        // 0 is a usable file system, 1 one whose mount options say "corrupt", 2 one whose size
        // cannot be read. The /volumeUSB6 rows show which value wins when both troubles meet.
        int status;
        // the one entry of ZELKVolPartsInfoGetByDev
        const char *partShare, *partSharePath, *partDisplay;
        // The two rows with a backup disk differ here: ext4 on /volumeUSB4/usbbackup expects 0,
        // ntfs on /volumeUSB5 expects 1. The backup layout on the disk is therefore not enough to
        // set the flag once something is mounted.
        int partStatus, isBackupDisk;
    } cases[] = {
        {"/dev/sdq1 /volumeUSB2/usbshare ext4 rw 0 0\n", true, false, "usbshare2",
         "/volumeUSB2/usbshare", "USB Disk 2", "ext4", 0, "usbshare3", "",
         "USB Disk 3 Partition 1", 0, 0},
        {"/dev/sdq /volumeUSB1/usbshare2 vfat rw 0 0\n", true, false, "usbshare21",
         "/volumeUSB1/usbshare2", "USB Disk 1", "vfat", 0, "usbshare2", "", "USB Disk 3", 0, 0},
        {"/dev/sdq1 /volumeUSB4/usbbackup ext4 rw 0 0\n", true, true, "usbbackup",
         "/volumeUSB4/usbbackup", "USB Disk 4", "ext4", 0, "usbbackup3", "",
         "USB Disk 3 Partition 1", 0, 0},
        {"/dev/sdq1 /volumeUSB5 ext4 rw 0 0\n", true, false, "usbshare5",
         "/volumeUSB5/usbshare", "USB Disk 5", "ext4", 0, "usbshare5", "/volumeUSB5/usbshare",
         "USB Disk 3 Partition 1", 0, 0},
        {"/dev/sdq1 /volumeUSB5 ntfs rw 0 0\n", true, true, "usbbackup", "/volumeUSB5/usbbackup",
         "USB Disk 5", "ntfs", 0, "usbbackup", "/volumeUSB5/usbbackup", "USB Disk 3 Partition 1",
         0, 1},
        // An escaped blank is a blank; without the share word rule 4 names it.
        {"/dev/sdq1 /volumeUSB9/usb\\040share ext4 rw 0 0\n", true, false, "usbshare9",
         "/volumeUSB9/usb share/usbshare", "USB Disk 9", "ext4", 0, "usbshare9",
         "/volumeUSB9/usb share/usbshare", "USB Disk 3 Partition 1", 0, 0},
        // The share map names the share of GUID-Q's mount "...-2".
        {"/dev/sdq2 /volumeUSB1/usbshare1-2 fuseblk rw 0 0\n", true, false, "holiday",
         "/volumeUSB1/usbshare1-2", "USB Disk 1", "ntfs", 0, "holiday", "/volumeUSB1/usbshare1-2",
         "USB Disk 3 Partition 2", 0, 0},
        // "corrupt": a file system that cannot be measured outranks it in
        // the volume record, "corrupt" outranks it in a partition entry.
        {"/dev/sdq1 /volumeUSB6/usbshare ext4 rw,corrupt 0 0\n", false, false, "usbshare6",
         "/volumeUSB6/usbshare", "USB Disk 6", "ext4", 2, "usbshare3", "",
         "USB Disk 3 Partition 1", 1, 0},
        {"/dev/sdq1 /volumeUSB6/usbshare ext4 rw,corrupt 0 0\n", true, false, "usbshare6",
         "/volumeUSB6/usbshare", "USB Disk 6", "ext4", 1, "usbshare3", "",
         "USB Disk 3 Partition 1", 1, 0},
        {"/dev/sdq1 /volumeUSB6/usbshare ext4 rw 0 0\n", false, false, "usbshare6",
         "/volumeUSB6/usbshare", "USB Disk 6", "ext4", 2, "usbshare3", "",
         "USB Disk 3 Partition 1", 2, 0},
        // Only the first line of the disk counts for the volume record;
        // another disk's line (sdqa) and an aufs line come before it.
        {"/dev/sdqa1 /volumeUSB7/usbshare ext4 rw 0 0\n"
         "/dev/sdq1 /volumeUSB8/usbshare aufs rw 0 0\n"
         "/dev/sdq3 /volumeUSB3/usbshare ext4 rw 0 0\n"
         "/dev/sdq4 /volumeUSB4/x ext4 rw 0 0\n",
         true, false, "usbshare3", "/volumeUSB3/usbshare", "USB Disk 3", "ext4", 0, "usbshare3",
         "", "USB Disk 3 Partition 3", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mountLines);
        // The disk is made anew for each row; otherwise the backup layout written for one row
        // would still be there for the next.
        ylib_testing::addDisk("sdq", 16 * kMiB);
        if (c.backupDisk)
            makeBackupDisk("sdq", 0x07);
        // The /volumeUSB6 rows want the mount point absent, then present, then absent again, so
        // what an earlier row created has to go first.
        std::filesystem::remove_all("/volumeUSB6");
        // Sizes are read through the mount point, so the directories must exist even though
        // nothing is really mounted on them. /volumeUSB6/usbshare is left out because its absence
        // is what some rows test.
        for (const char *dir : {"/volumeUSB1/usbshare2", "/volumeUSB1/usbshare1-2",
                                "/volumeUSB2/usbshare", "/volumeUSB3/usbshare",
                                "/volumeUSB4/usbbackup", "/volumeUSB5", "/volumeUSB9/usb share"})
            makeDir(dir);
        if (c.pointExists)
            makeDir("/volumeUSB6/usbshare");
        MountTableLines table(c.mountLines);

        EXT_DISK_VOL_INFO vol;
        // Filled with a non-zero pattern for the same reason as in partsRecord: a string or number
        // the call leaves alone shows up as a mismatch.
        std::memset(&vol, 0x5A, sizeof vol);
        ASSERT_EQ(ZELKDiskUSBDevGetVolInfo("sdq", &vol), 0);
        EXPECT_STREQ(vol.szShareName, c.share);
        EXPECT_STREQ(vol.szSharePath, c.sharePath);
        EXPECT_STREQ(vol.szDisplayName, c.display);
        EXPECT_STREQ(vol.szFsType, c.fsType);
        EXPECT_EQ(vol.status, c.status);
        // The size is that of whatever file system holds the directory, so only zero or non-zero
        // can be foretold.
        EXPECT_EQ(vol.ullTotalMB != 0, c.pointExists);

        auto parts = partsRecord();
        ASSERT_EQ(ZELKVolPartsInfoGetByDev("sdq", parts.get(), EXT_DISK_KIND_USB), 0);
        EXPECT_EQ(parts->status, 0);
        // The number and name of the disk stay the same in every row, whatever number the mount
        // path carries.
        EXPECT_EQ(parts->postfixNum, 3);
        EXPECT_STREQ(parts->szDisplayName, "USB Disk 3");
        EXPECT_EQ(parts->ullDiskSizeMB, 16u);
        EXPECT_EQ(parts->isBackupDisk, c.isBackupDisk);
        // Only the last row mentions sdq4. Of its four lines, the one for sdqa1 and the aufs one
        // are left out, so sdq3 and sdq4 make two entries.
        const int want = std::string(c.mountLines).find("/dev/sdq4") != std::string::npos ? 2 : 1;
        ASSERT_EQ(parts->count, want);
        const EXT_PART_INFO &part = parts->parts[0];
        // This compares addresses, not text: the name list points into the record's own entries.
        // The pointers end with the record, and a plain copy of it would still point into the old
        // one.
        EXPECT_EQ(parts->pShareNames[0], part.szShareName);
        EXPECT_STREQ(part.szShareName, c.partShare);
        EXPECT_STREQ(part.szSharePath, c.partSharePath);
        EXPECT_STREQ(part.szDisplayName, c.partDisplay);
        EXPECT_STREQ(part.szFsType, c.fsType);
        EXPECT_EQ(part.status, c.partStatus);
        EXPECT_EQ(part.isPresent, 1);
        // The entry after the last one must read as absent. It held the fill pattern before the
        // call, so this shows that unused entries are cleared too.
        EXPECT_EQ(parts->parts[want].isPresent, 0);
    }
}

// A disk's partitions are its lines in table order, whatever their
// numbers; a name ending in a digit owns the line of that name as its whole
// disk and the lines that continue it with digits as its partitions.
TEST(ExternalVolume, EachDiskHasItsOwnLinesInTableOrder)
{
    writeUsbDisk();
    ylib_testing::addDisk("sdr", 16 * kMiB);
    // Number 12 stands before 1 and a line of sdr lies between them, so sorting by number or
    // stopping at the first foreign line would fail. The sdqa1 line begins with "/dev/sdq" as well
    // but must not be counted for sdq.
    MountTableLines table("/dev/sdq12 /volumeUSB12/usbshare ext4 rw 0 0\n"
                          "/dev/sdr2 /volumeUSB2/usbshare ext4 rw 0 0\n"
                          "/dev/sdq1 /volumeUSB1/usbshare ext4 rw 0 0\n"
                          "/dev/sdqa1 /volumeUSB7/usbshare ext4 rw 0 0\n");
    const struct {
        const char *disk;
        // The number is -1 when the line names the whole disk. Asked for sdq1, "/dev/sdq12" reads
        // as partition 2 of that disk and "/dev/sdq1" as the disk itself.
        std::vector<std::pair<int, std::string>> parts; // number, mount point
    } cases[] = {
        {"sdq", {{12, "/volumeUSB12/usbshare"}, {1, "/volumeUSB1/usbshare"}}},
        {"sdr", {{2, "/volumeUSB2/usbshare"}}},
        {"sdq1", {{2, "/volumeUSB12/usbshare"}, {-1, "/volumeUSB1/usbshare"}}},
        {"sds", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.disk);
        auto parts = partsRecord();
        ASSERT_EQ(ZELKVolPartsInfoGetByDev(c.disk, parts.get(), EXT_DISK_KIND_USB), 0);
        std::vector<std::pair<int, std::string>> found;
        for (int i = 0; i < parts->count; ++i)
            found.emplace_back(parts->parts[i].partNum, parts->parts[i].szMountPath);
        EXPECT_EQ(found, c.parts);
        EXT_DISK_VOL_INFO vol;
        ASSERT_EQ(ZELKDiskUSBDevGetVolInfo(c.disk, &vol), 0);
        // The volume record follows the first entry of the list. A disk without lines, such as
        // sds, is no failure: the call returns 0 and the mount point is empty.
        EXPECT_EQ(std::string(vol.szMountPath), c.parts.empty() ? "" : c.parts[0].second);
    }
}

TEST(ExternalVolume, SizesOfARealMountAndOfTheDisk)
{
    writeUsbDisk();
    // Unlike the tests that only write mount table lines, this one has a file system of known size
    // behind the mount point, so exact figures can be compared.
    ylib_testing::Volume volume("/volumeUSB1/usbshare", 64 * kMiB, "/dev/sdq1");
    // The extra byte takes the file just past 3 MiB. Of 64 MiB a little under 61 remain, which
    // rounds up to 61, and 64 - 61 gives 3 used.
    writeFile("/volumeUSB1/usbshare/data", std::string(3 * kMiB + 1, 'x'));
    EXT_DISK_VOL_INFO vol;
    ASSERT_EQ(ZELKDiskUSBDevGetVolInfo("sdq", &vol), 0);
    EXPECT_EQ(vol.ullTotalMB, 64u);
    // Available space rounds up, so used is what the file takes, rounded down.
    EXPECT_GE(vol.ullUsedMB, 3u);
    // The upper bound leaves room for what the file system itself may take beside the file.
    EXPECT_LE(vol.ullUsedMB, 4u);
    EXPECT_STREQ(vol.szMountPath, "/volumeUSB1/usbshare");
    EXPECT_STREQ(vol.szFsType, "tmpfs");
    auto parts = partsRecord();
    ASSERT_EQ(ZELKVolPartsInfoGetByDev("sdq", parts.get(), EXT_DISK_KIND_USB), 0);
    ASSERT_EQ(parts->count, 1);
    EXPECT_EQ(parts->parts[0].ullTotalMB, 64u);
    EXPECT_EQ(parts->parts[0].ullUsedMB, vol.ullUsedMB);
    // The disk size comes from the disk and not from its mounts: it stays 16 although the file
    // system mounted from sdq1 claims 64.
    EXPECT_EQ(parts->ullDiskSizeMB, 16u);
    EXPECT_EQ(parts->ullReserved, 0u);
}

TEST(ExternalVolume, UnmountedDisksByPostfixNumberAndBackupFileSystem)
{
    writeUsbDisk();
    ylib_testing::addDisk("sdr", 16 * kMiB); // no GUID
    // Only the root file system of another disk is listed, so both sdq and sdr count as not
    // mounted.
    MountTableLines table("/dev/sda1 / ext4 rw 0 0\n");
    SyslogCapture log;
    EXT_DISK_VOL_INFO vol;
    ASSERT_EQ(ZELKDiskUSBDevGetVolInfo("sdq", &vol), 0);
    // With no mount path to take a number from, the volume record falls back on the number from
    // the postfix map.
    EXPECT_STREQ(vol.szDisplayName, "USB Disk 3");
    EXPECT_EQ(vol.status, 0);
    EXPECT_EQ(vol.ullTotalMB, 0u);
    EXPECT_STREQ(vol.szMountPath, "");
    // Cleared first, so that the check of the code below speaks for the sdr call alone.
    YLIBCErrorSetCode(0);
    ASSERT_EQ(ZELKDiskUSBDevGetVolInfo("sdr", &vol), 0);
    // sdr has no GUID and so no number. Being unmounted is not the trouble, since sdq above is
    // unmounted too and has status 0.
    EXPECT_STREQ(vol.szDisplayName, "USB Crashed disk");
    EXPECT_EQ(vol.status, 2);
    EXPECT_TRUE(ylib_testing::logLineHas(log, {"Dev:sdr cannot find PostfixNumber."}));
    EXPECT_EQ(YLIBCErrorGetCode(), 0); // the disk's trouble is in the status only

    struct Case {
        unsigned char type; // 0: not a backup disk
        int isBackupDisk;
        // Nothing is mounted here, so the file system name has to follow from the type on the
        // disk: 0x07 gives "ntfs" and 0x0B gives "vfat".
        const char *fsName;
    } cases[] = {{0x07, 1, "ntfs"}, {0x0B, 1, "vfat"}, {0, 0, ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        // The last row expects no backup disk right after two that had one, which holds only
        // because sdq is made anew.
        ylib_testing::addDisk("sdq", 16 * kMiB);
        if (c.type)
            makeBackupDisk("sdq", c.type);
        auto parts = partsRecord();
        ASSERT_EQ(ZELKVolPartsInfoGetByDev("sdq", parts.get(), EXT_DISK_KIND_USB), 0);
        EXPECT_EQ(parts->count, 0);
        EXPECT_EQ(parts->isBackupDisk, c.isBackupDisk);
        EXPECT_STREQ(parts->szFsName, c.fsName);
        EXPECT_EQ(parts->status, 0);
        EXPECT_STREQ(parts->szDisplayName, "USB Disk 3");
    }
    // A disk that cannot be read or sized is crashed, still described.
    auto parts = partsRecord();
    ASSERT_EQ(ZELKVolPartsInfoGetByDev("sdz", parts.get(), EXT_DISK_KIND_USB), 0);
    EXPECT_EQ(parts->status, 2);
    // Without a number the words stand alone, blank included. DisplayNameSet would turn -1 into
    // "USB Disk -1", so that value must not reach it for this name.
    EXPECT_STREQ(parts->szDisplayName, "USB Disk ");
    EXPECT_EQ(parts->postfixNum, -1);
    EXPECT_EQ(parts->ullDiskSizeMB, 0u);
    EXPECT_TRUE(ylib_testing::logLineHas(log, {"failed to get disk 'sdz' size"}));
}

TEST(ExternalVolume, CardReaderPartitions)
{
    writeUsbDisk();
    ylib_testing::SysTree sys;
    sys.addDisk({.name = "sdq", .host = ylib_testing::SysTree::Host::Platform});
    // The file names the device path of the host that sdq hangs on in the simulated sys tree. That
    // match makes a disk asked for as USB get the "SD Card" names and the sdshare shares.
    writeFile(ZELK_CARD_READER_FILE, "/devices/platform/host0\n");
    for (const char *dir : {"/volumeUSB3/usbshare1", "/volumeUSB3/usbshare2", "/volumeUSB4"})
        makeDir(dir);
    MountTableLines table("/dev/sdq1 /volumeUSB3/usbshare1 vfat rw 0 0\n"
                          "/dev/sdq2 /volumeUSB3/usbshare2 vfat rw 0 0\n"
                          "/dev/sdq /volumeUSB4/usbshare ext4 rw 0 0\n");
    auto parts = partsRecord();
    ASSERT_EQ(ZELKVolPartsInfoGetByDev("sdq", parts.get(), EXT_DISK_KIND_USB), 0);
    EXPECT_STREQ(parts->szDisplayName, "SD Card 1");
    // The postfix number is still 3, but neither it nor the 3 and 4 of the mount paths appear in
    // the names, which say 1.
    EXPECT_EQ(parts->postfixNum, 3);
    ASSERT_EQ(parts->count, 3);
    // Entries follow the table, so the line for the whole disk comes last with -1; its share and
    // display name then carry no partition number.
    const struct {
        int partNum;
        const char *share, *display;
    } want[] = {{1, "sdshare1-1", "SD Card 1 Partition 1"},
                {2, "sdshare1-2", "SD Card 1 Partition 2"},
                {-1, "sdshare1", "SD Card 1"}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(parts->parts[i].partNum, want[i].partNum);
        EXPECT_STREQ(parts->parts[i].szShareName, want[i].share);
        EXPECT_STREQ(parts->pShareNames[i], want[i].share);
        EXPECT_STREQ(parts->parts[i].szDisplayName, want[i].display);
    }
}

TEST(ExternalVolume, ESataDisksWithAndWithoutPostfixNumber)
{
    ylib_testing::addDisk("sdr", 16 * kMiB);
    ylib_testing::addDisk("sds", 16 * kMiB);
    // sds is left out of this table and the next, so it is the disk without a number.
    writeFile(ZELK_ESATA_GUID_TABLE, "sdr=GUID-R\n");
    writeFile(ZELK_ESATA_POSTFIX_MAP, "2=GUID-R\n");
    ylib_testing::writeShareAccounts({});
    // Only a share inside the mount point is the disk's (not one of
    // /volumeSATA10 whose path only begins the same).
    ylib_testing::writeSmbConf("[music]\n\tpath=/volume1/music\n"
                                       "[other]\n\tpath=/volumeSATA10/other\n"
                                       "[satashare]\n\tpath=/volumeSATA1/satashare\n");
    for (const char *dir : {"/volumeSATA1/satashare", "/volumeSATA2/satashare"})
        makeDir(dir);
    // The two mounts cover both layouts: sdr1 is mounted on the volume directory and has its share
    // inside, sds1 is mounted on the share directory itself.
    MountTableLines table("/dev/sdr1 /volumeSATA1 fuseblk rw 0 0\n"
                          "/dev/sds1 /volumeSATA2/satashare ext4 rw 0 0\n");
    SyslogCapture log;

    EXT_DISK_VOL_INFO vol;
    ASSERT_EQ(ZELKSataGetVolInfo("sdr", &vol), 0);
    // The volume record gives eSATA disks no number even when the map has one; the partition
    // record below shows "External SATA Disk2" for the same disk.
    EXPECT_STREQ(vol.szDisplayName, "External SATA Disk");
    EXPECT_STREQ(vol.szMountPath, "/volumeSATA1");
    EXPECT_STREQ(vol.szFsType, "ntfs");
    EXPECT_STREQ(vol.szShareName, "satashare");
    EXPECT_STREQ(vol.szSharePath, "/volumeSATA1/satashare");
    EXPECT_EQ(vol.status, 0);
    EXPECT_NE(vol.ullTotalMB, 0u);
    // Not mounted: no share, still success.
    ASSERT_EQ(ZELKSataGetVolInfo("sdt", &vol), 0);
    // The record still held sdr's share from the call above, so an empty name shows that it was
    // overwritten.
    EXPECT_STREQ(vol.szShareName, "");
    EXPECT_EQ(vol.status, 2);

    auto parts = partsRecord();
    ASSERT_EQ(ZELKVolPartsInfoGetByDev("sdr", parts.get(), EXT_DISK_KIND_SATA), 0);
    EXPECT_STREQ(parts->szDisplayName, "External SATA Disk2");
    EXPECT_EQ(parts->status, 0);
    ASSERT_EQ(parts->count, 1);
    EXPECT_STREQ(parts->parts[0].szDisplayName, "External SATA Disk2 Partition 1");
    // The entry says "satashare1" where the volume record said "satashare", although both give the
    // same path.
    EXPECT_STREQ(parts->parts[0].szShareName, "satashare1");
    EXPECT_STREQ(parts->parts[0].szSharePath, "/volumeSATA1/satashare");

    parts = partsRecord();
    ASSERT_EQ(ZELKVolPartsInfoGetByDev("sds", parts.get(), EXT_DISK_KIND_SATA), 0);
    EXPECT_STREQ(parts->szDisplayName, "External SATA Disk");
    // The missing number marks the disk as crashed, yet its mounted partition keeps status 0, so
    // the two must be read separately.
    EXPECT_EQ(parts->status, 2);
    EXPECT_EQ(parts->postfixNum, -1);
    ASSERT_EQ(parts->count, 1);
    // The share word alone gets no number on eSATA.
    EXPECT_STREQ(parts->parts[0].szShareName, "satashare");
    EXPECT_EQ(parts->parts[0].status, 0);
    EXPECT_TRUE(ylib_testing::logLineHas(log, {"Dev:sds cannot find PostfixNumber."}));
}

// The shown names are put together in place, as snprintf made them, cut
// alike to any field.
TEST(ExternalVolume, DisplayNamesAreWhatTheirFormatMade)
{
    // Longer than the 64-byte buffers, so these words are cut even at the largest size.
    const std::string longWords(70, 'w');
    // The sizes put the cut in different places. Size 1 holds only the terminator, 9 drops the
    // blank that ends "USB Disk ", and 20 leaves room for one character after "External SATA
    // Disk", so 12345 becomes "1". INT_MIN is there because its positive counterpart does not fit
    // in an int.
    for (const char *words : {"USB Disk ", "SD Card ", "External SATA Disk", "", longWords.c_str()})
        for (int number : {0, 3, -1, 12345, INT_MIN, INT_MAX})
            for (int partNum : {-1, 0, 7, INT_MAX})
                for (std::size_t size : {64, 1, 9, 20}) {
                    SCOPED_TRACE(std::string(words) + "|" + std::to_string(number) + "|" +
                                 std::to_string(partNum) + "|" + std::to_string(size));
                    char made[64], formatted[64];
                    std::memset(made, 'x', sizeof made);
                    std::memset(formatted, 'x', sizeof formatted);
                    ylib::extvol::DisplayNameSet(made, size, words, number, partNum);
                    // A negative partition number means the whole disk and gets no suffix, while 0
                    // is a number like the others and gives "Partition 0".
                    if (partNum < 0)
                        std::snprintf(formatted, size, "%s%d", words, number);
                    else
                        std::snprintf(formatted, size, "%s%d Partition %d", words, number, partNum);
                    // The whole buffers are compared, not just the strings, so a byte written
                    // beyond the given size would break the row of x's and be noticed.
                    EXPECT_EQ(std::string(made, sizeof made), std::string(formatted, sizeof formatted));
                }
}

TEST(ExternalVolume, BadArguments)
{
    auto parts = partsRecord();
    EXT_DISK_VOL_INFO vol;
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // Reset on each pass, so an error code left by one call cannot stand in for a code the
        // next one failed to set.
        YLIBCErrorSetCode(0);
        const int result = i == 0   ? ZELKDiskUSBDevGetVolInfo(nullptr, &vol)
                           : i == 1 ? ZELKDiskUSBDevGetVolInfo("sdq", nullptr)
                           : i == 2 ? ZELKSataGetVolInfo(nullptr, &vol)
                           : i == 3 ? ZELKVolPartsInfoGetByDev(nullptr, parts.get(), 1)
                                    : ZELKVolPartsInfoGetByDev("sdq", nullptr, 0);
        EXPECT_EQ(result, -1);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    }
}

} // namespace
