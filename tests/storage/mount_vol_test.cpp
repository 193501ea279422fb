#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <sys/mount.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <vector>

#include "storage/internal/disk_io.h"
#include "storage/internal/mount_vol.h"
#include "testing/support/fixtures/share_volumes.h"
#include "testing/support/fixtures/shares.h"
#include "testing/support/fixtures/space_records.h"
#include "testing/support/fixtures/storage.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/md_arrays.h"
#include "testing/support/standins/standin_disks.h"
#include "testing/support/standins/sys_tree.h"
#include "testing/support/standins/usb_devices.h"
#include "ylib_error.h"
#include "ylib_fs.h"
#include "ylib_volume.h"
#include "zelk_disk.h"
#include "zelk_external_disk.h"
#include "zelk_mount_vol.h"
#include "zelk_space.h"
#include "zelk_usb.h"
#include "zelk_vspace.h"

namespace {

using namespace ylib_testing;

struct VolListDelete {
    void operator()(ZELKVOLINFOLIST *p) const { ZELKMountVolInfoFree(p); }
};
using VolList = std::unique_ptr<ZELKVOLINFOLIST, VolListDelete>;


// One volume as a test states it.
struct Want {
    std::string mountPath;
    int number;
    int type;
    std::string devPath;
    int isMounted;
    int fsType;
    int isWritable;
    std::uint64_t totalBytes; // 0: not mounted
};

// How a node shows room: the file system's own bytes, or whole MiB (the
// room rounded up) as the records of external disks keep it.
enum class Room { Bytes, MiB };

// The room statfs gives the mounted point, as the node must show it.
void expectRoomOf(const ZELKVOLINFOLIST *node, const std::string &mountPoint,
                  Room room = Room::Bytes)
{
    struct statfs st {};
    ASSERT_EQ(statfs(mountPoint.c_str(), &st), 0) << mountPoint;
    const std::uint64_t block = st.f_frsize != 0 ? st.f_frsize : st.f_bsize;
    if (room == Room::MiB) {
        const std::uint64_t availMiB = (st.f_bavail * block + kMiB - 1) / kMiB;
        EXPECT_EQ(node->ullAvailSize, availMiB * kMiB);
        EXPECT_EQ(node->ullTotalSize, (st.f_blocks * block + kMiB - 1) / kMiB * kMiB);
        return;
    }
    EXPECT_EQ(node->ullTotalSize, st.f_blocks * block);
    EXPECT_EQ(node->ullAvailSize, st.f_bavail * block);
}

std::vector<std::string> mountPaths(const ZELKVOLINFOLIST *head)
{
    std::vector<std::string> out;
    for (; head != nullptr; head = head->pNext)
        out.push_back(head->szMountPath);
    return out;
}

void expectVolumes(const ZELKVOLINFOLIST *head, const std::vector<Want> &want)
{
    std::vector<std::string> expected;
    for (const Want &w : want)
        expected.push_back(w.mountPath);
    ASSERT_EQ(mountPaths(head), expected);
    const ZELKVOLINFOLIST *n = head;
    for (const Want &w : want) {
        SCOPED_TRACE(w.mountPath);
        EXPECT_EQ(n->number, w.number);
        EXPECT_EQ(n->type, w.type);
        EXPECT_STREQ(n->szDevPath, w.devPath.c_str());
        EXPECT_EQ(n->isMounted, w.isMounted);
        EXPECT_EQ(n->fsType, w.fsType);
        EXPECT_EQ(n->isWritable, w.isWritable);
        if (w.isMounted != 0) {
            EXPECT_EQ(n->ullTotalSize, w.totalBytes);
            const bool external = w.type == ZELK_VOLUME_USB || w.type == ZELK_VOLUME_SATA;
            expectRoomOf(n, w.mountPath, external ? Room::MiB : Room::Bytes);
        } else {
            EXPECT_EQ(n->ullTotalSize, 0u);
            EXPECT_EQ(n->ullAvailSize, 0u);
        }
        n = n->pNext;
    }
}

// Five internal volumes, listed in the map out of number order:
//   /volume1 on group vg1, mounted;
//   /volume2 on group vg2, which is not normal (flag 0x4), mounted;
//   /volume3 on md3, degraded (flag 0x2), mounted, behind a cache layer;
//   /volume4 on md4, mounted read-only;
//   /volume5 on md5, not mounted.
class InternalVolumes {
public:
    InternalVolumes()
    {
        writeFile(ZELK_SPACE_MAP_FILE,
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n" + plainSpaceEntry(5, 5) +
                      groupVolume(2, 2, 2, "crashed") + plainSpaceEntry(3, 3) +
                      groupVolume(1, 1, 1, "normal") + plainSpaceEntry(4, 4) + "</spaces>\n");
        ylib_testing::addMdArray({.md = 3, .level = 1, .raidDisks = 2, .activeDisks = 1,
                             .members = {{"sdc3", "in_sync", "0"}}, .statusWord = 1});
        writeFile(VSPACE_LAYER_STATUS_FILE,
                  "u1=\"SPACE:/dev/md3,FCACHE:/dev/mapper/cachedev_3,REFERENCE:/volume3\"\n");
        volumes_.push_back(std::make_unique<Volume>("/volume1", 64 * kMiB, "/dev/vg1/lv"));
        volumes_.push_back(std::make_unique<Volume>("/volume2", 16 * kMiB, "/dev/vg2/lv"));
        volumes_.push_back(
            std::make_unique<Volume>("/volume3", 24 * kMiB, "/dev/mapper/cachedev_3"));
        volumes_.push_back(std::make_unique<Volume>("/volume4", 8 * kMiB, "/dev/md4"));
        if (mount(nullptr, "/volume4", nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            throw ylib_testing::FixtureError("remount /volume4 read-only");
    }

    ylib_testing::SysTree &sys() { return sys_; }

    // The list these volumes give, in number order.
    static std::vector<Want> want()
    {
        const int t = ZELK_VOLUME_INTERNAL, tmpfs = ZELK_FS_EXT3;
        return {
            {"/volume1", 1, t, "/dev/vg1", 1, tmpfs, 1, 64 * kMiB},
            {"/volume2", 2, t, "/dev/vg2", 1, tmpfs, 0, 16 * kMiB},
            {"/volume3", 3, t, "/dev/mapper/cachedev_3", 1, tmpfs, 1, 24 * kMiB},
            {"/volume4", 4, t, "/dev/md4", 1, tmpfs, 0, 8 * kMiB},
            {"/volume5", 5, t, "/dev/md5", 0, -1, 0, 0},
        };
    }

private:
    ylib_testing::SysTree sys_;
    std::vector<std::unique_ptr<Volume>> volumes_;
};

TEST(MountVolInternal, VolumesInNumberOrderWithMountStateAndWritability)
{
    InternalVolumes fixture;
    VolList list(ZELKMountVolInfoEnum(nullptr));
    expectVolumes(list.get(), InternalVolumes::want());

    // The space states behind the writability: a degraded space stays
    // writable, a group that is not normal does not.
    SPACE_INFO *spaces = nullptr;
    ASSERT_EQ(ZELKSpaceInfoEnum(ZELK_SPACE_TYPE_VOLUME, &spaces), 5);
    std::unique_ptr<SPACE_INFO, decltype(&ZELKSpaceInfoListFree)> owned(spaces,
                                                                        ZELKSpaceInfoListFree);
    for (const SPACE_INFO *s = spaces; s != nullptr; s = s->next) {
        SCOPED_TRACE(s->szReference);
        const std::string ref = s->szReference;
        const int flags = ref == "/volume2" ? 4 : ref == "/volume3" ? 2 : 0;
        EXPECT_EQ(s->status.flags, flags);
        const ZELKVOLINFOLIST *node = list.get();
        while (node != nullptr && ref != node->szMountPath)
            node = node->pNext;
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->diskContainerType, s->containerType);
    }

    // The first-only pointer asks for the first space of the list only.
    const int firstOnly = 1;
    VolList first(ZELKMountVolInfoEnum(&firstOnly));
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->szMountPath, "/volume5");
    EXPECT_EQ(first->pNext, nullptr);

    // Flags 0 count as 1; 2 also asks for the internal volumes.
    for (int flags : {0, 1, 2}) {
        SCOPED_TRACE(flags);
        VolList all(ZELKMountVolAllEnum(nullptr, flags));
        expectVolumes(all.get(), InternalVolumes::want());
    }

}

TEST(MountVolInternal, NoVolumeSpaceGivesNullWithoutALogLine)
{
    SyslogCapture log;
    writeFile(ZELK_SPACE_MAP_FILE,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n</spaces>\n");
    Volume stray("/volume1", 4 * kMiB, "/dev/md2");
    EXPECT_EQ(ZELKMountVolInfoEnum(nullptr), nullptr);
    EXPECT_EQ(ZELKMountVolAllEnum(nullptr, 0), nullptr);
    EXPECT_FALSE(log.waitFor("volume", std::chrono::milliseconds(300)));

    // A map that cannot be read is a failure, logged.
    writeFile(ZELK_SPACE_MAP_FILE, "<other>\n</other>\n");
    EXPECT_EQ(ZELKMountVolInfoEnum(nullptr), nullptr);
    EXPECT_TRUE(log.waitFor("failed to enum volume info"));

    // A space whose reference is no volume path fails the whole list.
    writeFile(ZELK_SPACE_MAP_FILE, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n" +
                                       plainSpaceEntry(2, 1) + plainSpaceEntry(3, 2) +
                                       "</spaces>\n");
    VolList two(ZELKMountVolInfoEnum(nullptr));
    ASSERT_NE(two, nullptr);
    std::string map = ylib_testing::readFile(ZELK_SPACE_MAP_FILE);
    map.replace(map.find("reference=\"/volume2\""), 20, "reference=\"/data2\"  ");
    map.replace(map.find("path=\"/volume2\""), 15, "path=\"/data2\"  ");
    writeFile(ZELK_SPACE_MAP_FILE, map);
    EXPECT_EQ(ZELKMountVolInfoEnum(nullptr), nullptr);
    EXPECT_TRUE(log.waitFor("Failed to parse volume path: /data2"));
}


// The external side of the appliance: USB disks sdq (volume 1), sdr
// (volume 2, being checked by the hot-plug scripts) and sds (a backup disk,
// never listed), and the eSATA disk sdj (volume 1), each mounted partition by
// partition; the hot-plug tables, the kernel's USB list and /sys as the
// appliance's scripts and kernel leave them.
class ExternalVolumes {
public:
    // The disks' folders go into the /sys the internal volumes' arrays use.
    explicit ExternalVolumes(ylib_testing::SysTree &sys) : sys_(sys)
    {
        ylib_testing::writeShareAccounts({});
        ylib_testing::writeSmbConf("[satashare]\n\tpath=/volumeSATA1/satashare\n");
        // sdi and sdj on eSATA ports, sdq to sdx on USB ports.
        writeFile(ZELK_PORT_CONF, "maxdisks=\"4\"\nusbportcfg=\"0xFF0000\"\n"
                                  "esataportcfg=\"0x300\"\ninternalportcfg=\"0xF\"\n");
        sys_.addDisk({.name = "sdj"});
        for (const char *disk : {"sdq", "sdr", "sds"}) {
            ylib_testing::addDisk(disk, 16 * kMiB);
            sys_.addDisk({.name = disk});
        }
        ylib_testing::addDisk("sdj", 16 * kMiB);
        makeBackupDisk("sds", 0x83);
        writeFile(ZELK_USB_TABLE, "sdq=/proc/bus/usb/001/002\nsdr=/proc/bus/usb/001/003\n"
                                  "sds=/proc/bus/usb/001/004\n");
        writeFile(ZELK_SATA_TABLE, "sdj=1\n");
        writeFile(ZELK_USB_GUID_TABLE, "sdq=GUID-Q\nsdr=GUID-R\nsds=GUID-S\n");
        writeFile(ZELK_USB_POSTFIX_MAP, "1=GUID-Q\n2=GUID-R\n3=GUID-S\n");
        writeFile(ZELK_ESATA_GUID_TABLE, "sdj=GUID-J\n");
        writeFile(ZELK_ESATA_POSTFIX_MAP, "1=GUID-J\n");
        writeFile(ZELK_USB_DISK_APPLYING_FILE, "sdq=ready\nsdr=fsck\n");
        std::string devices;
        for (int dev : {2, 3, 4})
            devices += usbDevice(dev);
        usb_ = std::make_unique<ylib_testing::UsbDeviceList>(devices);
        mount("/volumeUSB1/usbshare", 12 * kMiB, "/dev/sdq1");
        mount("/volumeUSB2/usbshare", 4 * kMiB, "/dev/sdr1");
        mount("/volumeUSB3/usbbackup", 4 * kMiB, "/dev/sds1");
        mount("/volumeSATA1/satashare", 8 * kMiB, "/dev/sdj1");
        // 1 MiB and a byte in use: the MiB figures round the room up.
        writeFile("/volumeUSB1/usbshare/file", std::string(kMiB + 1, 'x'));
    }

    // The external nodes, each put in front of the list: the eSATA disk,
    // then the USB disks in reverse table order.
    static std::vector<Want> want()
    {
        return {
            {"/volumeSATA1/satashare", 1, ZELK_VOLUME_SATA, "", 1, 0, 1, 8 * kMiB},
            {"/volumeUSB2/usbshare", 2, ZELK_VOLUME_USB, "", 1, 0, 0, 4 * kMiB},
            {"/volumeUSB1/usbshare", 1, ZELK_VOLUME_USB, "", 1, 0, 1, 12 * kMiB},
        };
    }

    // The kernel's list from now on names only these devices.
    static void listUsbDevices(std::initializer_list<int> devs)
    {
        std::string devices;
        for (int dev : devs)
            devices += usbDevice(dev);
        writeFile("/proc/bus/usb/devices", devices, 0444);
    }

private:
    static std::string usbDevice(int dev)
    {
        return "T:  Bus=01 Lev=01 Prnt=01 Port=0" + std::to_string(dev) +
               " Cnt=01 Dev#=  " + std::to_string(dev) + " Spd=480  MxCh= 0\n"
               "P:  Vendor=0781 ProdID=5567 Rev= 1.00\n"
               "S:  SerialNumber=SER" + std::to_string(dev) + "\n"
               "C:* #Ifs= 1 Cfg#= 1 Atr=80 MxPwr=500mA\n"
               "I:* If#= 0 Alt= 0 #EPs= 2 Cls=08(stor.) Sub=06 Prot=50 Driver=usb-storage\n\n";
    }
    void mount(const std::string &point, std::uint64_t bytes, const std::string &source)
    {
        volumes_.push_back(std::make_unique<Volume>(point, bytes, source));
    }

    ylib_testing::SysTree &sys_;
    std::unique_ptr<ylib_testing::UsbDeviceList> usb_;
    std::vector<std::unique_ptr<Volume>> volumes_;
};

TEST(MountVolAll, InternalUsbAndESataVolumesInListOrder)
{
    InternalVolumes internal;
    ExternalVolumes external(internal.sys());
    std::vector<Want> want = ExternalVolumes::want();
    for (const Want &w : InternalVolumes::want())
        want.push_back(w);
    VolList all(ZELKMountVolAllEnum(nullptr, 0xF));
    expectVolumes(all.get(), want);
    for (const ZELKVOLINFOLIST *n = all.get(); n != nullptr && n->type != ZELK_VOLUME_INTERNAL;
         n = n->pNext) {
        SCOPED_TRACE(n->szMountPath);
        EXPECT_EQ(n->diskContainerType, 0);
    }
    const ZELKVOLINFOLIST *usb1 = all->pNext->pNext;
    ASSERT_STREQ(usb1->szMountPath, "/volumeUSB1/usbshare");
    EXPECT_EQ(usb1->ullAvailSize, 11 * kMiB) << "12 MiB less 1 MiB and a byte, rounded up";

    struct Case {
        int flags;
        std::vector<std::string> points;
    } cases[] = {
        {ZELK_VOL_ENUM_USB, {"/volumeUSB2/usbshare", "/volumeUSB1/usbshare"}},
        {ZELK_VOL_ENUM_SATA, {"/volumeSATA1/satashare"}},
        {ZELK_VOL_ENUM_USB | ZELK_VOL_ENUM_SATA,
         {"/volumeSATA1/satashare", "/volumeUSB2/usbshare", "/volumeUSB1/usbshare"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        VolList list(ZELKMountVolAllEnum(nullptr, c.flags));
        EXPECT_EQ(mountPaths(list.get()), c.points);
    }

    // First only: the first volume found, and no later enumeration asked.
    const int firstOnly = 1;
    VolList first(ZELKMountVolAllEnum(&firstOnly, ZELK_VOL_ENUM_USB | ZELK_VOL_ENUM_SATA));
    EXPECT_EQ(mountPaths(first.get()), std::vector<std::string>({"/volumeUSB1/usbshare"}));
    VolList firstAll(ZELKMountVolAllEnum(&firstOnly, 0xF));
    EXPECT_EQ(mountPaths(firstAll.get()), std::vector<std::string>({"/volume5"}));

    // The eSATA side is asked only while its table names a device.
    writeFile(ZELK_SATA_TABLE, "\n");
    EXPECT_EQ(VolList(ZELKMountVolAllEnum(nullptr, ZELK_VOL_ENUM_SATA)), nullptr);
}

// A listing reads the mount table, the file systems' room and the hot-plug
// tables once for all its volumes; the next listing reads them anew.
TEST(MountVolAll, EachListingReadsRoomAndTablesAnew)
{
    InternalVolumes internal;
    ExternalVolumes external(internal.sys());
    auto availOf = [](const ZELKVOLINFOLIST *n, const char *point) -> std::uint64_t {
        for (; n != nullptr; n = n->pNext)
            if (std::string(n->szMountPath) == point)
                return n->ullAvailSize;
        return 0;
    };
    VolList before(ZELKMountVolAllEnum(nullptr, 0xF));
    ASSERT_NE(availOf(before.get(), "/volume1"), 0u);
    ASSERT_NE(availOf(before.get(), "/volumeUSB1/usbshare"), 0u);

    writeFile("/volume1/more", std::string(2 * kMiB, 'x'));
    writeFile("/volumeUSB1/usbshare/more", std::string(2 * kMiB, 'x'));
    // The kernel's list no longer has device 3: sdr is no USB disk of it.
    writeFile(ZELK_USB_TABLE, "sdq=/proc/bus/usb/001/002\nsdr=/proc/bus/usb/001/009\n"
                              "sds=/proc/bus/usb/001/004\n");
    VolList after(ZELKMountVolAllEnum(nullptr, 0xF));
    EXPECT_EQ(availOf(after.get(), "/volume1"), availOf(before.get(), "/volume1") - 2 * kMiB);
    EXPECT_EQ(availOf(after.get(), "/volumeUSB1/usbshare"),
              availOf(before.get(), "/volumeUSB1/usbshare") - 2 * kMiB);
    EXPECT_NE(availOf(before.get(), "/volumeUSB2/usbshare"), 0u);
    EXPECT_EQ(mountPaths(after.get()),
              std::vector<std::string>({"/volumeSATA1/satashare", "/volumeUSB1/usbshare",
                                        "/volume1", "/volume2", "/volume3", "/volume4",
                                        "/volume5"}));

    // Nor device 2 any longer: sdq's volume goes as well.
    ExternalVolumes::listUsbDevices({3, 4});
    VolList gone(ZELKMountVolAllEnum(nullptr, 0xF));
    EXPECT_EQ(mountPaths(gone.get()),
              std::vector<std::string>({"/volumeSATA1/satashare", "/volume1", "/volume2",
                                        "/volume3", "/volume4", "/volume5"}));
}

// A listing's arrays and sizes both open a volume's device; one that is
// not there is looked for once in a listing, and again in the next.
TEST(MountVolAll, AMissingDeviceIsMissingForOneListingOnly)
{
    unsigned long long bytes = 0;
    {
        const ylib::disk::DiskReadCache listing;
        EXPECT_EQ(ZELKSpaceDeviceSizeGet("/dev/sdz", &bytes), -1);
        ylib_testing::addDisk("sdz", 16 * kMiB);
        EXPECT_EQ(ZELKSpaceDeviceSizeGet("/dev/sdz", &bytes), -1);
    }
    ASSERT_EQ(ZELKSpaceDeviceSizeGet("/dev/sdz", &bytes), 0);
    EXPECT_EQ(bytes, 16 * kMiB);
}

// A listing opens a disk once for all it asks of it: still plugged in, its
// size, its sectors. An open refused during the listing is met by the next.
TEST(MountVolAll, ADiskOpenedOnceServesTheWholeListing)
{
    ylib_testing::addDisk("sdz", 16 * kMiB);
    ylib_testing::writeDiskBytes("/dev/sdz", 0, std::string(512, 'a') + std::string(512, 'b'));
    unsigned char sector[512];
    unsigned long long bytes = 0;
    {
        const ylib::disk::DiskReadCache listing;
        ASSERT_EQ(ZELKSpaceDeviceSizeGet("/dev/sdz", &bytes), 0);
        ylib_testing::refuseOpen("/dev/sdz", EIO);
        for (const unsigned long long at : {1ull, 0ull, 1ull}) {
            SCOPED_TRACE(at);
            ASSERT_EQ(ZELKReadOneSectorFromDev("sdz", at, sector), 0);
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(sector), sizeof sector),
                      std::string(512, at == 0 ? 'a' : 'b'));
        }
    }
    EXPECT_EQ(ZELKReadOneSectorFromDev("sdz", 0, sector), -1);
    EXPECT_EQ(ZELKSpaceDeviceSizeGet("/dev/sdz", &bytes), -1);
}

// The hot-plug state file, the card reader file and the USB ID list are
// asked for by each disk of a listing, and most boards have none: one found
// missing stays missing for that listing, and is looked for again in the
// next.
TEST(MountVolAll, AMissingDiskFileIsMissingForOneListingOnly)
{
    ylib_testing::SysTree sys;
    sys.addDisk({.name = "sdq", .host = ylib_testing::SysTree::Host::Platform});
    char vendor[64], product[64];
    struct Case {
        const char *path;
        std::string text;
        std::function<int()> ask;
        int missing, there;
    } cases[] = {
        {ZELK_USB_DISK_APPLYING_FILE, "sdq=fsck\n",
         [] { return ylib::vol::UsbDiskIsUsable("sdq"); }, 1, 0},
        {ZELK_CARD_READER_FILE, "/devices/platform/host0\n",
         [] { return DiskIsCardReader("sdq"); }, 0, 1},
        {ZELK_USB_ID_LIST, "0781  Maker\n\t5567  Disk\n",
         [&] {
             return ZELKUSBDevLookup(0x0781, vendor, sizeof vendor, 0x5567, product,
                                     sizeof product);
         },
         -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        std::filesystem::remove(c.path);
        {
            const ylib::disk::DiskReadCache listing;
            EXPECT_EQ(c.ask(), c.missing);
            writeFile(c.path, c.text);
            EXPECT_EQ(c.ask(), c.missing);
        }
        EXPECT_EQ(c.ask(), c.there);
        std::filesystem::remove(c.path);
    }
}

TEST(MountVolAll, ABackupDiskEndsTheESataListing)
{
    ylib_testing::SysTree sys;
    ExternalVolumes external(sys);
    // sdi sorts before sdj: a backup disk there hides sdj's volume too.
    ylib_testing::addDisk("sdi", 16 * kMiB);
    sys.addDisk({.name = "sdi"});
    Volume backup("/volumeSATA2/satabackup", 4 * kMiB, "/dev/sdi1");
    makeBackupDisk("sdi", 0x83);
    EXPECT_EQ(VolList(ZELKMountVolSATAEnum(nullptr, nullptr)), nullptr);
    VolList listed(ZELKMountVolAllEnum(nullptr, ZELK_VOL_ENUM_USB | ZELK_VOL_ENUM_SATA));
    EXPECT_EQ(mountPaths(listed.get()),
              std::vector<std::string>({"/volumeUSB2/usbshare", "/volumeUSB1/usbshare"}));

    // Without its marker it is an ordinary disk, listed before sdj's volume
    // is put in front.
    ylib_testing::writeDiskBytes("/dev/sdi", 16064 * 512, std::string(16, '\0'));
    VolList both(ZELKMountVolSATAEnum(nullptr, nullptr));
    EXPECT_EQ(mountPaths(both.get()),
              std::vector<std::string>({"/volumeSATA1/satashare", "/volumeSATA2/satabackup"}));
    const int firstOnly = 1;
    VolList first(ZELKMountVolSATAEnum(&firstOnly, nullptr));
    EXPECT_EQ(mountPaths(first.get()), std::vector<std::string>({"/volumeSATA2/satabackup"}));
}

// A node of the caller's own list, a heap block as the list's nodes are.
ZELKVOLINFOLIST *callerNode(const char *mountPath)
{
    auto *node = static_cast<ZELKVOLINFOLIST *>(std::calloc(1, sizeof(ZELKVOLINFOLIST)));
    if (node != nullptr)
        std::snprintf(node->szMountPath, sizeof node->szMountPath, "%s", mountPath);
    return node;
}

TEST(MountVolAll, ExternalNodesGoInFrontOfTheGivenList)
{
    ylib_testing::SysTree sys;
    ExternalVolumes external(sys);
    {
        // Options that say the file system is corrupt: not writable.
        ylib_testing::MountTableLines table(
            "/dev/sdq1 /volumeUSB1/usbshare ext4 rw,corrupt 0 0\n"
            "/dev/sdr1 /volumeUSB2/usbshare ext4 rw 0 0\n");
        VolList corrupt(ZELKMountVolUSBEnum(nullptr, nullptr));
        ASSERT_EQ(mountPaths(corrupt.get()),
                  std::vector<std::string>({"/volumeUSB2/usbshare", "/volumeUSB1/usbshare"}));
        EXPECT_EQ(corrupt->pNext->isWritable, 0);
    }
    {
        // A second partition, where the mount table writes the blank as
        // "\040"; a disk's partitions in mount-table order, each in front.
        Volume second("/volumeUSB5/usb share", 4 * kMiB, "/dev/sdq2");
        VolList two(ZELKMountVolUSBEnum(nullptr, nullptr));
        ASSERT_EQ(mountPaths(two.get()),
                  std::vector<std::string>({"/volumeUSB2/usbshare", "/volumeUSB5/usb share",
                                            "/volumeUSB1/usbshare"}));
        EXPECT_EQ(two->pNext->number, 5);
        EXPECT_EQ(two->pNext->isWritable, 1);
        EXPECT_EQ(two->pNext->ullTotalSize, 4 * kMiB);
    }
    // A volume mounted read-only is not writable, whatever the disk's state.
    ASSERT_EQ(mount(nullptr, "/volumeUSB1/usbshare", nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    ZELKVOLINFOLIST *given = callerNode("/given");
    VolList list(ZELKMountVolUSBEnum(nullptr, given));
    EXPECT_EQ(mountPaths(list.get()),
              std::vector<std::string>({"/volumeUSB2/usbshare", "/volumeUSB1/usbshare", "/given"}));
    EXPECT_EQ(list->pNext->isWritable, 0);
    VolList withSata(ZELKMountVolSATAEnum(nullptr, list.release()));
    EXPECT_EQ(mountPaths(withSata.get()),
              std::vector<std::string>({"/volumeSATA1/satashare", "/volumeUSB2/usbshare",
                                        "/volumeUSB1/usbshare", "/given"}));

    // Without the file at all a disk counts as usable, and so it does when
    // what holds the name is no file of root's (anyone can leave something
    // in /tmp); a state file of root's that cannot be read (a value past
    // the reader's room) makes it not usable.
    ::unlink(ZELK_USB_DISK_APPLYING_FILE);
    VolList noFile(ZELKMountVolUSBEnum(nullptr, nullptr));
    ASSERT_EQ(mountPaths(noFile.get()),
              std::vector<std::string>({"/volumeUSB2/usbshare", "/volumeUSB1/usbshare"}));
    EXPECT_EQ(noFile->isWritable, 1);
    ylib_testing::makeDir(ZELK_USB_DISK_APPLYING_FILE);
    VolList notAFile(ZELKMountVolUSBEnum(nullptr, nullptr));
    ASSERT_NE(notAFile, nullptr);
    EXPECT_EQ(notAFile->isWritable, 1);
    ASSERT_EQ(::rmdir(ZELK_USB_DISK_APPLYING_FILE), 0);
    writeFile(ZELK_USB_DISK_APPLYING_FILE, "sdr=" + std::string(64, 'x') + "\n");
    SyslogCapture log;
    VolList unreadable(ZELKMountVolUSBEnum(nullptr, nullptr));
    ASSERT_NE(unreadable, nullptr);
    EXPECT_EQ(unreadable->isWritable, 0);
    EXPECT_TRUE(log.waitFor("Failed to get usb disk [sdr] status"));

    // No USB disk in the table: the list comes back as it was.
    writeFile(ZELK_USB_TABLE, "lp0=/proc/bus/usb/001/005\n");
    ZELKVOLINFOLIST *alone = callerNode("/alone");
    VolList same(ZELKMountVolUSBEnum(nullptr, alone));
    EXPECT_EQ(same.get(), alone);
    EXPECT_EQ(alone->pNext, nullptr);
}

TEST(MountVolInfoGet, InternalPathsFindTheirVolume)
{
    InternalVolumes fixture;
    struct Case {
        const char *path;
        int rc;
        int code;              // error code when rc is -1
        const char *mountPath; // node filled when rc is 0
    } cases[] = {
        {"/volume1/share/dir", 0, 0, "/volume1"},
        {"/volume1", 0, 0, "/volume1"},
        {"/volume1/", 0, 0, "/volume1"},
        {"/volume5/x", 0, 0, "/volume5"}, // known, though not mounted
        {"/volume9", -1, YLIB_ERR_MISSING, nullptr},
        {"/volume12/share", -1, YLIB_ERR_MISSING, nullptr},
        {"/volumeX1/share", -1, YLIB_ERR_MISSING, nullptr},
        {"/tmp/share", -1, YLIB_ERR_BAD_PARAM, nullptr},
        {"/volumeA/share", -1, YLIB_ERR_BAD_PARAM, nullptr},
        {"volume1/share", -1, YLIB_ERR_BAD_PARAM, nullptr},
        {"", -1, YLIB_ERR_BAD_PARAM, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        ZELKVOLINFOLIST out {};
        ZELKVOLINFOLIST marker {};
        out.pNext = &marker;
        YLIBCErrorSetCode(0);
        ASSERT_EQ(ZELKMountVolInfoGet(c.path, &out), c.rc);
        EXPECT_EQ(out.pNext, &marker) << "the caller's link is left alone";
        if (c.rc != 0) {
            EXPECT_EQ(YLIBCErrorGetCode(), c.code);
            continue;
        }
        VolList list(ZELKMountVolInfoEnum(nullptr));
        const ZELKVOLINFOLIST *node = list.get();
        while (node != nullptr && std::string(node->szMountPath) != c.mountPath)
            node = node->pNext;
        ASSERT_NE(node, nullptr);
        ZELKVOLINFOLIST expected = *node;
        expected.pNext = &marker;
        EXPECT_EQ(std::memcmp(&out, &expected, sizeof out), 0);
    }
    EXPECT_EQ(ZELKMountVolInfoGet("/volume1/share", nullptr), 0);
    EXPECT_EQ(ZELKMountVolInfoGet(nullptr, nullptr), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
}

TEST(MountVolInfoGet, ExternalPathsFromTheShareMountOrTheVolumeMount)
{
    auto share = std::make_unique<Volume>("/volumeUSB1/usbshare", 12 * kMiB, "/dev/sdq1");
    ZELKVOLINFOLIST out {};
    ASSERT_EQ(ZELKMountVolInfoGet("/volumeUSB1/usbshare/x", &out), 0);
    EXPECT_EQ(out.number, 1);
    EXPECT_EQ(out.type, ZELK_VOLUME_USB);
    EXPECT_EQ(out.diskContainerType, ZELK_VOL_CONTAINER_EXTERNAL);
    EXPECT_EQ(out.fsType, ZELK_FS_EXT3);
    EXPECT_STREQ(out.szDevPath, "/dev/sdq1");
    EXPECT_EQ(out.isMounted, 1);
    EXPECT_STREQ(out.szMountPath, "/volumeUSB1/usbshare");
    EXPECT_EQ(out.ullTotalSize, 12 * kMiB);
    expectRoomOf(&out, "/volumeUSB1/usbshare");
    EXPECT_EQ(out.isWritable, 1);

    // Nothing mounted at the share or the volume.
    share.reset();
    ZELKVOLINFOLIST none {};
    EXPECT_EQ(ZELKMountVolInfoGet("/volumeUSB1/usbshare/x", &none), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_MISSING);

    // With the share point unmounted, the volume's own mount answers, here
    // mounted read-only.
    Volume whole("/volumeUSB1", 20 * kMiB, "/dev/sdq");
    ASSERT_EQ(mount(nullptr, "/volumeUSB1", nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    Volume sata("/volumeSATA2/satashare", 4 * kMiB, "/dev/sdu1");
    struct Case {
        const char *path;
        int number;
        int type;
        const char *mountPath;
        const char *devPath;
        int isWritable;
    } cases[] = {
        {"/volumeUSB1/usbshare/x", 1, ZELK_VOLUME_USB, "/volumeUSB1", "/dev/sdq", 0},
        {"/volumeUSB1", 1, ZELK_VOLUME_USB, "/volumeUSB1", "/dev/sdq", 0},
        {"/volumeSATA2/satashare/a/b", 2, ZELK_VOLUME_SATA, "/volumeSATA2/satashare", "/dev/sdu1",
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        ZELKVOLINFOLIST got {};
        ASSERT_EQ(ZELKMountVolInfoGet(c.path, &got), 0);
        EXPECT_EQ(got.number, c.number);
        EXPECT_EQ(got.type, c.type);
        EXPECT_STREQ(got.szMountPath, c.mountPath);
        EXPECT_STREQ(got.szDevPath, c.devPath);
        EXPECT_EQ(got.isWritable, c.isWritable);
        EXPECT_EQ(got.isMounted, 1);
    }
    // An external path needs a node to fill.
    EXPECT_EQ(ZELKMountVolInfoGet("/volumeUSB1/usbshare/x", nullptr), -1);
    EXPECT_EQ(ZELKMountVolInfoGet("/volumeSATA1/x", &out), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_MISSING);
}

} // namespace
