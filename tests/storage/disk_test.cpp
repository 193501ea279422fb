#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

#include "core/internal/fd.h"
#include "storage/internal/disk_io.h"
#include "testing/support/compare/log_lines.h"
#include "testing/support/fixtures/storage.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/loop_disk.h"
#include "testing/support/standins/standin_disks.h"
#include "testing/support/standins/sys_tree.h"
#include "ylib_error.h"
#include "zelk_disk.h"
#include "zelk_external_disk.h"

namespace {

using namespace ylib_testing;


TEST(DiskSector, ReadsTheSectorAskedForAlsoPast4GiB)
{
    // 6 GiB leaves room for a wrapped offset too: 9000000 * 512 is 4608000000, which cut to 32
    // bits is 313032704, still inside the disk. Such a read would succeed and give zeros, so
    // comparing the bytes is what would show it.
    ylib_testing::addDisk("sdq", 6ull * 1024 * kMiB); // sparse
    const int fd = ::open("/dev/sdq", O_WRONLY);
    ASSERT_GE(fd, 0);
    std::string far(512, '\0'), near(512, '\0');
    // The patterns differ from their first byte on (1 against 2), so a sector read from the wrong
    // place cannot pass for the other one.
    for (int i = 0; i < 512; ++i) {
        far[static_cast<size_t>(i)] = static_cast<char>(i * 7 + 1);
        near[static_cast<size_t>(i)] = static_cast<char>(i * 3 + 2);
    }
    const unsigned long long farSector = 9000000; // byte 4.6e9: beyond a 32-bit offset
    ASSERT_EQ(::pwrite(fd, far.data(), 512, static_cast<off_t>(farSector * 512)), 512);
    ASSERT_EQ(::pwrite(fd, near.data(), 512, 16064 * 512), 512);
    ::close(fd);

    struct Case {
        const char *device;
        unsigned long long sector;
        // A reference is enough even for the row built from a temporary string: brace
        // initialisation of an aggregate extends that temporary's life to the life of the array.
        const std::string &want;
    } cases[] = {
        {"sdq", farSector, far},
        {"/dev/sdq", 16064, near},
        {"/dev/sdq", 16065, std::string(512, '\0')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sector);
        unsigned char sector[512];
        ASSERT_EQ(ZELKReadOneSectorFromDev(c.device, c.sector, sector), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(sector), 512), c.want);
    }
    unsigned char sector[512];
    YLIBCErrorSetCode(0);
    // The disk has 6 * 1024 * 2048 = 12582912 sectors counted from 0, so this is the first number
    // past its last sector. The device opens and the read fails, hence the I/O code; the absent
    // sdz below fails earlier, with the open code.
    EXPECT_EQ(ZELKReadOneSectorFromDev("sdq", 6ull * 1024 * 2048, sector), -1); // at its end
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_IO);
    EXPECT_EQ(ZELKReadOneSectorFromDev("sdz", 0, sector), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_OPEN);
    EXPECT_EQ(ZELKReadOneSectorFromDev(nullptr, 0, sector), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
}

TEST(DiskSize, AbsentDeviceIsAnAnswerWithoutALogLine)
{
    // 0x10000 is bit 16, and q is letter 16 when a is 0, so sdq sits on a USB port here.
    writeFile(ZELK_PORT_CONF, "usbportcfg=\"0x10000\"\n");
    ylib_testing::addDisk("sdq");
    ylib_testing::refuseOpen("/dev/sdq", ENXIO);
    ylib_testing::addDisk("sdr");
    ylib_testing::refuseOpen("/dev/sdr", ENOMEDIUM);
    SyslogCapture log;
    unsigned long long sectors = 77;
    // ENXIO from the open counts as "no disk": the result is 0 and the preset 77 stays. The record
    // call below likewise leaves its pointer null.
    EXPECT_EQ(ZELKDiskSizeGet("/dev/sdq", &sectors), 0);
    EXPECT_EQ(sectors, 77u);
    EXPECT_EQ(ZELKDiskIsExist("/dev/sdq"), 0);
    DISK_INFO *info = nullptr;
    EXPECT_EQ(ZELKDiskInfoGet("/dev/sdq1", &info), 0);
    EXPECT_EQ(info, nullptr);
    // Another failure to open is logged.
    EXPECT_EQ(ZELKDiskSizeGet("/dev/sdr", &sectors), -1);
    EXPECT_TRUE(ylib_testing::logLineHas(log, {"Failed to open /dev/sdr, errno="}));
    // The failure of sdr has put at least one line in the log, so this loop does not pass merely
    // because the log is empty.
    for (const std::string &line : log.lines())
        EXPECT_EQ(line.find("sdq"), std::string::npos) << line;
}

TEST(DiskSize, SizesFromTheDevice)
{
    ylib_testing::addDisk("sdq", 3 * kMiB);
    unsigned long long sectors = 0, mib = 0;
    EXPECT_EQ(ZELKDiskSizeGet("/dev/sdq", &sectors), 1);
    EXPECT_EQ(sectors, 3 * kMiB / 512);
    EXPECT_EQ(ZELKDiskUSBGetInfo("sdq", &mib), 0);
    EXPECT_EQ(mib, 3u);
    // The result 1 tells that the device answered, not that it has room: with 0 sectors it still
    // counts as existing.
    ylib_testing::setDiskSize("sdq", 0); // a card reader without a card
    EXPECT_EQ(ZELKDiskSizeGet("/dev/sdq", &sectors), 1);
    EXPECT_EQ(sectors, 0u);
    EXPECT_EQ(ZELKDiskIsExist("/dev/sdq"), 1);
    // 5243880 bytes are 10241 whole sectors and 488 bytes over; the rest is dropped, not rounded
    // up.
    ylib_testing::setDiskSize("sdq", 5 * kMiB + 1000);
    EXPECT_EQ(ZELKDiskSizeGet("/dev/sdq", &sectors), 1);
    EXPECT_EQ(sectors, (5 * kMiB + 1000) / 512);
    EXPECT_EQ(ZELKDiskIsExist(nullptr), -1);
    EXPECT_EQ(ZELKDiskUSBGetInfo("sdz", &mib), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_IO);
}

TEST(DiskSize, LoopDiskSizesAreItsImage)
{
    // 98304 sectors for the 48 MiB and 8 for the extra 4096 bytes make 98312; the size in MiB
    // rounds those 8 away.
    ylib_testing::LoopDisk disk("/dev/sdq", "/tmp/sdq.img", 48 * kMiB + 4096);
    unsigned long long sectors = 0, mib = 0;
    EXPECT_EQ(ZELKDiskSizeGet("/dev/sdq", &sectors), 1);
    EXPECT_EQ(sectors, (48 * kMiB + 4096) / 512);
    EXPECT_EQ(ZELKDiskUSBGetInfo("sdq", &mib), 0);
    EXPECT_EQ(mib, 48u);
    EXPECT_EQ(ZELKDiskIsExist("/dev/sdq"), 1);
}

TEST(DiskInfo, RecordOfADisk)
{
    // Bits 16 and 17 make sdq and sdr internal disks. The index in the record counts letters from
    // 1, so sdq on bit 16 has diskIndex 17.
    writeFile(ZELK_PORT_CONF, "usbportcfg=\"0x1\"\ninternalportcfg=\"0x30000\"\n");
    SysTree sys;
    sys.addDisk({.name = "sdq", .model = "WDC WD40EFRX-68N"});
    ylib_testing::addDisk("sdq", 8 * kMiB + 700);
    // Attribute 194 with 39 degrees.
    std::string values(512, '\0');
    values[2] = static_cast<char>(194);
    values[7] = 39;
    ylib_testing::setSmartValues("sdq", values);

    DISK_INFO *raw = nullptr;
    ASSERT_EQ(ZELKDiskInfoGet("/dev/sdq3", &raw), 1);
    // The caller owns the record and must give it back through ZELKDiskInfoFree, which the deleter
    // does even when a later check ends the test.
    std::unique_ptr<DISK_INFO, void (*)(DISK_INFO *)> info(raw, ZELKDiskInfoFree);
    EXPECT_EQ(info->pathInfo.diskIndex, 17);
    EXPECT_EQ(info->pathInfo.diskType, ZELK_DISK_TYPE_INTERNAL);
    EXPECT_EQ(info->pathInfo.partNum, 3);
    EXPECT_STREQ(info->szDevPath, "/dev/sdq");
    EXPECT_STREQ(info->szModel, "WDC WD40EFRX-68N");
    // Of the 700 bytes past 8 MiB one whole sector counts, so the size in bytes is a multiple of
    // 512.
    EXPECT_EQ(info->ullSize, 8 * kMiB + 512);
    EXPECT_EQ(info->temperature, 39);

    // No model, no SMART data: the record still comes, with what is known.
    ylib_testing::setSmartValues("sdq", std::nullopt);
    ylib_testing::addDisk("sdr", kMiB);
    ASSERT_EQ(ZELKDiskInfoGet("sdr", &raw), 1);
    // Taking over the new record frees the first one, so nothing may use the old fields after
    // this.
    info.reset(raw);
    EXPECT_STREQ(info->szDevPath, "/dev/sdr");
    EXPECT_STREQ(info->szModel, "");
    EXPECT_EQ(info->temperature, -1);
    EXPECT_EQ(ZELKDiskInfoGet("hda", &raw), -1);
    ZELKDiskInfoFree(nullptr);
}

TEST(DiskSysfs, RunningStateModelAndSocHost)
{
    SysTree sys;
    sys.addDisk({.name = "sda", .host = SysTree::Host::Platform});
    sys.addDisk({.name = "sdb", .pciId = "0x7042"});
    sys.addDisk({.name = "sdc", .pciId = "0x6145"});
    sys.addDisk({.name = "sdd", .state = "offline", .pciId = "0x7043"});
    sys.addDisk({.name = "sde", .host = SysTree::Host::NoHost});
    struct Case {
        const char *device;
        int soc;
        int running;
    } cases[] = {
        {"/dev/sda", 1, 1}, {"sdb", 1, 0}, // a bare name is no "/dev/" path for the state
        {"/dev/sdc", 1, 1}, {"/dev/sdd", 0, 0}, {"/dev/sde", 0, 1}, {"/dev/sdf", -1, 0},
    };
    // The two calls treat names differently: the host check takes "sdb" as well as a path, while
    // the running check gives 0 for the bare name. An unknown disk is -1 for the first and 0 for
    // the second.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.device);
        EXPECT_EQ(ZELKDiskIsMvSocDriver(c.device), c.soc);
        EXPECT_EQ(ZELKDiskIsRunning(c.device), c.running);
    }
    EXPECT_EQ(ZELKDiskIsMvSocDriver(nullptr), -1);
    EXPECT_EQ(ZELKDiskIsRunning(nullptr), 0);

    ylib_testing::addDisk("sda");
    // Eight bytes hold seven characters and the terminator; the call still reports success, so a
    // cut model cannot be told from its result.
    char model[8];
    ASSERT_EQ(ZELKLnxDiskGetModel("/dev/sda", model, sizeof model), 0);
    EXPECT_STREQ(model, "TEST DI"); // cut to the buffer
    char whole[64];
    ASSERT_EQ(ZELKLnxDiskGetModel("/dev/sda", whole, sizeof whole), 0);
    EXPECT_STREQ(whole, "TEST DISK MODEL ");
    EXPECT_EQ(ZELKLnxDiskGetModel("/dev/sdb", whole, sizeof whole), -1); // no device
}

// Small sysfs files are read with positioned reads, no stream: each text
// must give the first line the stream reader gives, cut alike.
TEST(DiskSysfs, FirstLineOfADescriptorIsTheStreamsFirstLine)
{
    const std::string path = "/tmp/first_line";
    const std::string texts[] = {
        "in_sync\n", "none", "", "0\n1\n", "\n", std::string("ab\0cd\n", 6),
        std::string(40, 'x') + "\n", "spare,write_mostly\nnext\n",
    };
    // The limits fall on both sides of the texts: "in_sync" is exactly 7 characters,
    // "spare,write_mostly" is cut at 7 but fits in 31, and the 40 x are cut by each limit.
    for (const std::string &text : texts) {
        for (const std::size_t maxChars : {std::size_t{1}, std::size_t{7}, std::size_t{31}}) {
            SCOPED_TRACE(testing::PrintToString(text) + " " + std::to_string(maxChars));
            writeFile(path, text);
            // The temporary UniqueFile lives until the end of this full statement, so the stream
            // is still open while FirstLine reads it.
            const std::optional<std::string> streamed = ylib::disk::FirstLine(
                ylib::UniqueFile(std::fopen(path.c_str(), "re")).Get(), maxChars);
            const ylib::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
            ASSERT_TRUE(fd.Valid());
            EXPECT_EQ(ylib::disk::FirstLine(fd.Get(), maxChars), streamed);
            EXPECT_EQ(ylib::disk::FirstLine(path, maxChars), streamed);
        }
    }
    EXPECT_EQ(ylib::disk::FirstLine("/tmp/no_such_file", 8), std::nullopt);
}

TEST(DiskNames, PartitionNumbersNamesAndPaths)
{
    struct NumCase {
        const char *name;
        int number;
        const char *part;
    } nums[] = {
        {"sda", 0, "sda"}, {"md0", 0, "md0"}, {"sdc12", 12, "sdc"},
        {"sda10", 10, "sda"}, {"zelkboot1", 1, "zelkboot"}, {"", -1, nullptr},
    };
    for (const NumCase &c : nums) {
        SCOPED_TRACE(c.name);
        char buf[32] = "";
        // A name without a partition gives 0 and is copied whole, so "md0" keeps its digit here,
        // while ZELKDiskPartitionNumRemove below turns it into "md".
        EXPECT_EQ(ZELKDiskPartitionNumGet(c.name, buf, sizeof buf), c.number);
        if (c.part) {
            EXPECT_STREQ(buf, c.part);
        }
    }
    char tiny[3];
    EXPECT_EQ(ZELKDiskPartitionNumGet("sdc1", tiny, sizeof tiny), -1); // never cut
    EXPECT_EQ(ZELKDiskPartitionNumGet(nullptr, tiny, sizeof tiny), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);

    struct NameCase {
        const char *disk;
        int n;
        size_t size;
        const char *name; // nullptr: refused
        const char *path;
    } names[] = {
        {"/dev/sdc", 2, 32, "sdc2", "/dev/sdc2"},
        {"sdab", 15, 32, "sdab15", "/dev/sdab15"},
        {"zelkboot", 1, 32, nullptr, nullptr},
        {"sdc", 0, 32, nullptr, nullptr},
        {"sdc", 1, 4, nullptr, nullptr},
    };
    for (const NameCase &c : names) {
        SCOPED_TRACE(c.disk);
        char buf[32];
        EXPECT_EQ(ZELKDiskDevicePartitionNameGet(c.disk, c.n, buf, c.size), c.name ? 0 : -1);
        if (c.name) {
            EXPECT_STREQ(buf, c.name);
        }
        // The row with size 4 gets 8 bytes here: "/dev/" fits in them but "/dev/sdc1" needs 10, so
        // the path is refused as well.
        EXPECT_EQ(ZELKDiskDevicePartitionPathGet(c.disk, c.n, buf, c.size > 4 ? c.size : 8),
                  c.path ? 0 : -1);
        if (c.path) {
            EXPECT_STREQ(buf, c.path);
        }
    }

    char disk[32];
    EXPECT_EQ(ZELKDiskPartitionNumRemove("/dev/sdc3", disk, sizeof disk), 0);
    EXPECT_STREQ(disk, "/dev/sdc");
    EXPECT_EQ(ZELKDiskPartitionNumRemove("md0", disk, sizeof disk), 0);
    EXPECT_STREQ(disk, "md");
    // Nine bytes would hold the result "/dev/sdc" with its terminator, yet the call refuses. Size
    // the buffer for the path as given.
    EXPECT_EQ(ZELKDiskPartitionNumRemove("/dev/sdc3", disk, 9), -1);

    ylib_testing::StandinProgram raid("/bin/get_key_value", "echo yes");
    char first[16];
    ASSERT_EQ(ZELKDiskFirstDataDevicePathGet(first, sizeof first), 0);
    EXPECT_STREQ(first, "/dev/md2");
    // This program takes the place of the first at the same path, so the next call gets "no" and
    // answers with a partition of sda instead of the md device.
    ylib_testing::StandinProgram plain("/bin/get_key_value", "echo no");
    ASSERT_EQ(ZELKDiskFirstDataDevicePathGet(first, sizeof first), 0);
    EXPECT_STREQ(first, "/dev/sda3");
    EXPECT_EQ(ZELKDiskFirstDataDevicePathGet(first, 5), -1);
    EXPECT_EQ(ZELKDiskInterfaceTypeGet(), ZELK_DISK_IFACE_ATA);
}

} // namespace
