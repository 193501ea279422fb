// The MTD operations of the flash stages on emulated NOR devices: each one
// opens its device, makes its requests over the whole partition and closes
// it, and says in the system log why it failed.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "testing/support/fixtures/fis_bytes.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin.h"
#include "testing/support/standins/standin_devices.h"
#include "updt_patchinfo.h"
#include "zelk_mtd.h"

namespace {

using namespace ylib_testing;

// Runs the flash calls on emulated devices and checks each from several sides: the return value,
// the state the device is left in, and the requests that reached it. Requests() turns the shared
// call trace into readable lines, so a whole sequence can be compared at once. Devices, faults and
// trace are state shared through the support library. The failure table therefore sets them up
// again for each row, while the other tests that compare Requests() rely on a trace with no
// earlier ioctl in it.
constexpr uint32_t kBlock = 0x10000;

// The emulated requests, in the order they were made, as "NAME detail".
std::vector<std::string> Requests()
{
    std::vector<std::string> out;
    for (const ylib_testing::TraceEntry &e : ylib_testing::trace()) {
        // Other traced calls are skipped, so an expected list needs only the device requests.
        if (e.call != "ioctl")
            continue;
        // An unknown request falls through to its decimal number, so an unexpected one shows up in
        // a failed comparison instead of vanishing.
        std::string name = e.request == MEMGETINFO  ? "MEMGETINFO"
                           : e.request == MEMERASE  ? "MEMERASE"
                           : e.request == MEMLOCK   ? "MEMLOCK"
                           : e.request == MEMUNLOCK ? "MEMUNLOCK"
                           : e.request == ZELK_MTD_SET_EXTENT ? "SET_EXTENT"
                           : e.request == ZELK_MTD_MODIFY_FIS ? "MODIFY_FIS"
                                                               : std::to_string(e.request);
        // The suffix keeps a failed request from matching the expected text of a successful one.
        out.push_back(e.device + " " + name + " " + e.detail + (e.result < 0 ? " failed" : ""));
    }
    return out;
}

TEST(MtdDevice, WholePartitionRequests)
{
    // The fill is neither 0x00 nor 0xFF, so the later check for 0xFF content can only pass if the
    // erase really ran over all 0x30000 bytes.
    ylib_testing::addMtdDevice(1, std::string(3 * kBlock, '\x5A'), kBlock);

    mtd_info_user info;
    ASSERT_EQ(ZELKMTDGetDeviceInfo("/dev/mtd1", &info, sizeof info), 0);
    EXPECT_EQ(info.size, 3 * kBlock);
    EXPECT_EQ(info.erasesize, kBlock);

    ASSERT_EQ(ZELKMTDLockPartition("/dev/mtd1"), 0);
    EXPECT_TRUE(ylib_testing::mtdLocked(1));
    ASSERT_EQ(ZELKMTDUnlockPartition("/dev/mtd1"), 0);
    EXPECT_FALSE(ylib_testing::mtdLocked(1));
    ASSERT_EQ(ZELKMTDErasePartition("/dev/mtd1"), 0);
    EXPECT_EQ(ylib_testing::mtdFlash(1), std::string(3 * kBlock, '\xFF'));
    // The new size, 0x50000, is larger than the device's 0x30000: the extent is passed on as
    // given, not fitted to the present size.
    ASSERT_EQ(ZELKMTDModifyPartitionSize("/dev/mtd1", 0xFF840000, 5 * kBlock), 0);
    ASSERT_TRUE(ylib_testing::mtdExtent(1));
    EXPECT_EQ(ylib_testing::mtdExtent(1)->start, 0xFF840000u);
    EXPECT_EQ(ylib_testing::mtdExtent(1)->size, 5 * kBlock);

    // Five calls make eight requests. Lock, unlock and erase each ask for the device info first
    // and use its size as the length, 3 * 0x10000 = 0x30000 from offset 0, in one request. Setting
    // the extent asks for nothing beforehand.
    const std::vector<std::string> want = {
        "/dev/mtd1 MEMGETINFO size=0x30000 erasesize=0x10000",
        "/dev/mtd1 MEMGETINFO size=0x30000 erasesize=0x10000",
        "/dev/mtd1 MEMLOCK start=0x0 length=0x30000",
        "/dev/mtd1 MEMGETINFO size=0x30000 erasesize=0x10000",
        "/dev/mtd1 MEMUNLOCK start=0x0 length=0x30000",
        "/dev/mtd1 MEMGETINFO size=0x30000 erasesize=0x10000",
        "/dev/mtd1 MEMERASE start=0x0 length=0x30000",
        "/dev/mtd1 SET_EXTENT start=0xff840000 size=0x50000",
    };
    EXPECT_EQ(Requests(), want);
}

// One failing call, the fault that makes it fail, and the text it must log. Rows without a fault
// fail through the device itself.
struct FailureCase {
    const char *name;
    std::function<int()> call;
    std::optional<unsigned long> faultRequest; // none: no fault, the device is missing or locked
    // Used only together with faultRequest. In rows without a fault, the errno in the log text
    // comes from the emulated device.
    int faultErrno;
    std::string logLine;                       // a text the log line holds
    bool refused = false;                      // refused before the device is asked
};

TEST(MtdDevice, FailuresAreLoggedAndReturnMinusOne)
{
    // The numbers in the log texts are Linux errno values: 2 is ENOENT, 5 EIO, 25 ENOTTY and 95
    // EOPNOTSUPP.
    const std::vector<FailureCase> cases = {
        {"info from a missing device", [] { mtd_info_user i; return ZELKMTDGetDeviceInfo("/dev/mtd9", &i, 32); },
         std::nullopt, 0, "): fail to open mtd device, errno = 2"},
        {"info request refused", [] { mtd_info_user i; return ZELKMTDGetDeviceInfo("/dev/mtd1", &i, 32); },
         MEMGETINFO, EIO, "): fail to get mtd size, errno = 5"},
        {"erase of a missing device", [] { return ZELKMTDErasePartition("/dev/mtd9"); },
         std::nullopt, 0, "): fail to open mtd device /dev/mtd9, errno = 2"},
        {"erase without device info", [] { return ZELKMTDErasePartition("/dev/mtd1"); },
         MEMGETINFO, EIO, "): Could not get MTD device info for /dev/mtd1, errno = 5"},
        {"erase of a locked device", [] { return ZELKMTDErasePartition("/dev/mtd2"); },
         std::nullopt, 0, "Could not erase MTD device: /dev/mtd2, errno = 5"},
        {"lock refused", [] { return ZELKMTDLockPartition("/dev/mtd1"); },
         MEMLOCK, EOPNOTSUPP, "Could not lock/unlock MTD device: /dev/mtd1, errno = 95"},
        {"unlock without device info", [] { return ZELKMTDUnlockPartition("/dev/mtd1"); },
         MEMGETINFO, EIO, "): Could not get MTD device info for /dev/mtd1, errno = 5"},
        {"a kernel without the extent request", [] { return ZELKMTDModifyPartitionSize("/dev/mtd1", 0, kBlock); },
         ZELK_MTD_SET_EXTENT, ENOTTY, "Failed to set the mtd info of /dev/mtd1 by ioctl, errno = 25"},
        {"extent of a missing device", [] { return ZELKMTDModifyPartitionSize("/dev/mtd9", 0, kBlock); },
         std::nullopt, 0, "): fail to open mtd device /dev/mtd9, errno = 2"},
        {"a kernel without the FIS request",
         [] { FISENTRYMOD m{"zImage", 0, kBlock, 1}; return ZELKMTDModifyFISEntry("/dev/mtd7", &m); },
         ZELK_MTD_MODIFY_FIS, ENOTTY,
         "ZELKMTDModifyFISEntry: Failed to set the mtd info of /dev/mtd7 by ioctl, errno = 25"},
        {"no FIS record", [] { return ZELKMTDModifyFISEntry("/dev/mtd7", nullptr); },
         std::nullopt, 0, "ZELKMTDModifyFISEntry(", true},
        {"a 31-byte buffer is refused before the device is opened",
         [] { unsigned char b[32]; return ZELKMTDGetDeviceInfo("/dev/mtd1", b, 31); },
         std::nullopt, 0, "ZELKMTDGetDeviceInfo(", true},
    };
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets the same devices: 1 is usable, 2 is locked and 7 holds a directory with a
        // zImage entry. Number 9 is never added, which is why opening it fails with errno 2.
        ylib_testing::addMtdDevice(1, std::string(kBlock, '\0'), kBlock);
        ylib_testing::addMtdDevice(2, std::string(kBlock, '\0'), kBlock);
        ylib_testing::setMtdLocked(2, true);
        ylib_testing::addMtdDevice(7, ylib_testing::fisDirectory({{"zImage", 0, kBlock}}), kBlock);
        // A fault that the previous row did not use up would strike this one, and old trace
        // entries would make Requests() non-empty for a refused call.
        ylib_testing::clearFaults();
        ylib_testing::clearTrace();
        // The fault hits the first ioctl with this request on any device. For "lock refused" the
        // MEMGETINFO before it still succeeds, and only MEMLOCK returns 95.
        if (c.faultRequest)
            ylib_testing::addFault({"ioctl", "*", c.faultRequest, 1, c.faultErrno});
        // The capture has to exist before the call, or the line could be logged before anyone
        // listens.
        SyslogCapture log;
        EXPECT_EQ(c.call(), -1);
        EXPECT_TRUE(log.waitFor(c.logLine)) << c.logLine;
        if (c.refused) {
            EXPECT_TRUE(log.waitFor("): parameter error"));
            EXPECT_TRUE(Requests().empty()) << "the device was asked";
        }
    }
    // The locked device kept its content: nothing was erased.
    EXPECT_EQ(ylib_testing::mtdFlash(2), std::string(kBlock, '\0'));
}

TEST(MtdDevice, FisRewriteChangesOnlyTheNamedFieldsOfTheNamedEntry)
{
    // The first two entries share no value between their fields or with each other, so a write to
    // the wrong field or the wrong entry changes at least one byte.
    std::vector<ylib_testing::FisEntryBytes> dir = {
        {"RedBoot", 0xFF800000, 0x01000000, 0x40000, 0x01000010, 0x2F000, 0xD1D2D3D4, 0xF1F2F3F4},
        {"zImage", 0xFF840000, 0x00400000, 0x200000, 0x00400040, 0x1A0000, 0xD5D6D7D8, 0xF5F6F7F8},
        {"rd.gz", 0xFFA40000, 0x00800000, 0x300000, 0, 0x2C0000, 0, 0},
    };
    // The remaining 0x10000 - 4 * 256 = 64512 bytes are 0x11, so a write past the directory shows
    // too.
    const std::string before = ylib_testing::fisDirectory(dir) + std::string(kBlock - 4 * 256, '\x11');
    ylib_testing::addMtdDevice(7, before, kBlock);

    FISENTRYMOD mod{"zImage", 0xFF860000, 0x220000, 0x210123};
    ASSERT_EQ(ZELKMTDModifyFISEntry("/dev/mtd7", &mod), 0);

    // The expected image is the same directory with just these three fields changed. The last two
    // values of the entry stay as they were, so the rewrite must not recompute them.
    dir[1].flashBase = 0xFF860000;
    dir[1].size = 0x220000;
    dir[1].dataLength = 0x210123;
    const std::string want = ylib_testing::fisDirectory(dir) + std::string(kBlock - 4 * 256, '\x11');
    const std::string after = ylib_testing::mtdFlash(7);
    // The loop indexes both strings by the expected length, so the sizes must agree first.
    ASSERT_EQ(after.size(), want.size());
    // Comparing byte by byte lets a failure name the place: byte 300 is entry 1, offset 44.
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(after[i], want[i]) << "byte " << i << " (entry " << i / 256 << ", offset "
                                     << i % 256 << ")";
    EXPECT_EQ(Requests(), std::vector<std::string>{
                              "/dev/mtd7 MODIFY_FIS name=zImage flash=0xff860000 size=0x220000 datalen=0x210123"});
}

TEST(MtdDevice, LockAllLeavesTheBootLoaderSettingsAndTheDirectoryWritable)
{
    // Puts the full partition table into the global one before the lock steps run.
    std::memcpy(gPartDevice, gPartDeviceFull, sizeof gPartDevice);
    for (int n = 0; n < 8; ++n)
        ylib_testing::addMtdDevice(n, std::string(kBlock, '\0'), kBlock);
    // Devices 0 to 5 end up locked, 6 and 7 stay writable. The unlock afterwards must leave all
    // eight open, which the last part of the test builds on.
    ASSERT_EQ(UPDTLockFlash(), 0);
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ(ylib_testing::mtdLocked(n), n < 6) << "/dev/mtd" << n;
    ASSERT_EQ(UPDTUnlockFlash(), 0);
    for (int n = 0; n < 8; ++n)
        EXPECT_FALSE(ylib_testing::mtdLocked(n)) << "/dev/mtd" << n;

    // The first failure ends the walk.
    ylib_testing::addFault({"ioctl", "/dev/mtd2", MEMLOCK, 1, EIO});
    SyslogCapture log;
    // All devices were unlocked before this walk. Device 1 being locked shows that the walk had
    // begun and that its work is not rolled back; device 3 being open shows that it stopped at 2.
    EXPECT_EQ(UPDTLockAll(1), -1);
    EXPECT_TRUE(log.waitFor("UPDTLockAll: ZELKMTDLockPartition(/dev/mtd2) fail"));
    EXPECT_TRUE(ylib_testing::mtdLocked(1));
    EXPECT_FALSE(ylib_testing::mtdLocked(3));
}

} // namespace
