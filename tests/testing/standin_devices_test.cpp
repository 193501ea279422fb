// The emulated MTD devices behave like NOR flash for every program of the
// root, child programs included; link speeds and pauses are the test's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "testing/support/compare/byte_compare.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/net_link.h"
#include "testing/support/standins/standin.h"
#include "testing/support/standins/standin_devices.h"
#include "zelk_mtd.h"

namespace {

using namespace ylib_testing;

constexpr uint32_t kBlock = 0x1000;

// Writes at an offset through a fresh descriptor; the result of write().
ssize_t WriteAt(const char *device, off_t at, const std::string &data, int *error)
{
    int fd = ::open(device, O_WRONLY | O_TRUNC);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    ::lseek(fd, at, SEEK_SET);
    ssize_t n = ::write(fd, data.data(), data.size());
    *error = n < 0 ? errno : 0;
    ::close(fd);
    return n;
}

int Request(const char *device, unsigned long request, void *arg)
{
    int fd = ::open(device, O_RDWR);
    int rc = ::ioctl(fd, request, arg);
    int error = errno;
    ::close(fd);
    return rc == 0 ? 0 : error;
}

TEST(StandinDevices, MtdKeepsNorRules)
{
    ylib_testing::addMtdDevice(3, std::string(2 * kBlock, '\xF0'), kBlock);
    int error = 0;
    // Programming only clears bits, and opening for writing empties nothing.
    EXPECT_EQ(WriteAt("/dev/mtd3", 1, "\x3C\xFF", &error), 2);
    std::string want(2 * kBlock, '\xF0');
    want[1] = '\x30';
    EXPECT_EQ(firstDifference(ylib_testing::mtdFlash(3), want), "");
    // The device ends where it ends.
    EXPECT_EQ(WriteAt("/dev/mtd3", 2 * kBlock - 1, "ab", &error), 1);
    EXPECT_EQ(WriteAt("/dev/mtd3", 2 * kBlock, "a", &error), -1);
    EXPECT_EQ(error, ENOSPC);
    // Erases go by whole blocks; a locked device takes neither erase nor write.
    erase_info_user half{0, kBlock / 2}, second{kBlock, kBlock};
    EXPECT_EQ(Request("/dev/mtd3", MEMERASE, &half), EINVAL);
    ylib_testing::setMtdLocked(3, true);
    EXPECT_EQ(Request("/dev/mtd3", MEMERASE, &second), EIO);
    EXPECT_EQ(WriteAt("/dev/mtd3", 0, "a", &error), -1);
    EXPECT_EQ(error, EROFS);
    EXPECT_EQ(Request("/dev/mtd3", MEMUNLOCK, &second), 0);
    EXPECT_EQ(Request("/dev/mtd3", MEMERASE, &second), 0);
    want.replace(kBlock, kBlock, std::string(kBlock, '\xFF'));
    EXPECT_EQ(firstDifference(ylib_testing::mtdFlash(3), want), "");
    // A child program sees the same device: dd neither truncates nor overwrites.
    ylib_testing::writeFile("/tmp/image", std::string(kBlock, '\x0F'));
    ASSERT_EQ(ylib_testing::run({"/bin/dd", "if=/tmp/image", "of=/dev/mtd3", "bs=1024"}).status, 0);
    want.replace(0, kBlock, std::string(kBlock, '\0')); // F0 AND 0F
    EXPECT_EQ(firstDifference(ylib_testing::mtdFlash(3), want), "");
    // A new extent gives the device its length; new flash reads as erased.
    ZELKMTDEXTENT extent{0x100000, 3 * kBlock};
    EXPECT_EQ(Request("/dev/mtd3", ZELK_MTD_SET_EXTENT, &extent), 0);
    EXPECT_EQ(firstDifference(ylib_testing::mtdFlash(3), want + std::string(kBlock, '\xFF')), "");
}

// The errno of one read of the device from its start (0: it read).
int ReadFirst(const char *device)
{
    int fd = ::open(device, O_RDONLY);
    char byte;
    const ssize_t n = ::read(fd, &byte, 1);
    const int error = n == 1 ? 0 : errno;
    ::close(fd);
    return error;
}

// Reads and writes of a device fail on the chosen try; a read fault can
// wait for the erase, so the reads before it (a backup's) pass.
TEST(StandinDevices, MtdReadsAndWritesFailOnTheChosenTry)
{
    enum class Op { Read3, Read4, Write3, Erase3, ChildRead3 };
    const ylib_testing::FaultArming afterErase{"ioctl", MEMERASE};
    const struct {
        const char *name;
        ylib_testing::Fault fault;
        std::vector<std::pair<Op, int>> calls; // each call and the errno it must end with
    } cases[] = {
        {"the second write",
         {.call = "write", .device = "/dev/mtd3", .nth = 2, .error = EIO},
         {{Op::Write3, 0}, {Op::Read3, 0}, {Op::Write3, EIO}, {Op::Write3, 0}}},
        {"the first read after the erase",
         {.call = "read", .device = "/dev/mtd3", .nth = 1, .error = EIO, .after = afterErase},
         {{Op::Read3, 0}, {Op::Read3, 0}, {Op::Erase3, 0}, {Op::Read3, EIO}, {Op::Read3, 0}}},
        {"every read of one device, also a child's",
         {.call = "read", .device = "/dev/mtd3", .nth = 0, .error = ENXIO},
         {{Op::Read4, 0}, {Op::Read3, ENXIO}, {Op::ChildRead3, 1}, {Op::Write3, 0}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ylib_testing::addMtdDevice(3, std::string(2 * kBlock, '\xF0'), kBlock);
        ylib_testing::addMtdDevice(4, std::string(kBlock, '\xF0'), kBlock);
        ylib_testing::clearFaults();
        ylib_testing::clearTrace();
        ylib_testing::addFault(c.fault);
        int failures = 0;
        for (size_t i = 0; i < c.calls.size(); ++i) {
            int error = 0;
            erase_info_user all{0, 2 * kBlock};
            switch (c.calls[i].first) {
            case Op::Read3:
                error = ReadFirst("/dev/mtd3");
                break;
            case Op::Read4:
                error = ReadFirst("/dev/mtd4");
                break;
            case Op::Write3:
                WriteAt("/dev/mtd3", 0, "\x0F", &error);
                break;
            case Op::Erase3:
                error = Request("/dev/mtd3", MEMERASE, &all);
                break;
            case Op::ChildRead3: // dd's exit status
                error = ylib_testing::run({"/bin/dd", "if=/dev/mtd3", "of=/dev/null"}).status;
                break;
            }
            EXPECT_EQ(error, c.calls[i].second) << "call " << i + 1;
            failures += c.calls[i].second != 0;
        }
        const auto trace = ylib_testing::trace();
        EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                                [](const auto &e) { return e.detail == "fault"; }),
                  failures);
        // Reads that went through are traced with where they read.
        EXPECT_NE(std::find_if(trace.begin(), trace.end(),
                               [](const auto &e) {
                                   return e.call == "read" && e.detail == "offset=0x0 bytes=0x1" &&
                                          e.result == 1;
                               }),
                  trace.end());
    }
}

TEST(StandinDevices, LinkSpeedAndPausesAreTheTestsToChoose)
{
    ylib_testing::addEth0(1500);
    ylib_testing::setLinkSpeed("eth0", 100);
    int sock = ::socket(AF_INET, SOCK_DGRAM, 0);
    ethtool_cmd cmd{};
    cmd.cmd = ETHTOOL_GSET;
    ifreq ifr{};
    std::strcpy(ifr.ifr_name, "eth0");
    ifr.ifr_data = reinterpret_cast<char *>(&cmd);
    ASSERT_EQ(::ioctl(sock, SIOCETHTOOL, &ifr), 0);
    ::close(sock);
    EXPECT_EQ(ethtool_cmd_speed(&cmd), 100u);

    ylib_testing::skipPauses();
    EXPECT_EQ(::sleep(30), 0u);
    bool traced = false;
    for (const auto &e : ylib_testing::trace())
        traced = traced || (e.call == "sleep" && e.detail == "seconds=30");
    EXPECT_TRUE(traced);
}

} // namespace
