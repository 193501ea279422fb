// The emulated MTD devices behave like NOR flash for every program of the
// root, child programs included; link speeds and pauses are the test's.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "testing/support/fixture.h"
#include "testing/support/net_link.h"
#include "testing/support/standin.h"
#include "testing/support/standin_devices.h"
#include "zelk_mtd.h"

namespace {

namespace standin = ylib_testing::standin;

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

// Where two flash images first differ, or "" when they are equal.
std::string FirstDifference(const std::string &got, const std::string &want)
{
    if (got == want)
        return "";
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i])
        ++i;
    return "sizes " + std::to_string(got.size()) + "/" + std::to_string(want.size()) +
           ", first difference at byte " + std::to_string(i);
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
    standin::addMtdDevice(3, std::string(2 * kBlock, '\xF0'), kBlock);
    int error = 0;
    // Programming only clears bits, and opening for writing empties nothing.
    EXPECT_EQ(WriteAt("/dev/mtd3", 1, "\x3C\xFF", &error), 2);
    std::string want(2 * kBlock, '\xF0');
    want[1] = '\x30';
    EXPECT_EQ(FirstDifference(standin::mtdFlash(3), want), "");
    // The device ends where it ends.
    EXPECT_EQ(WriteAt("/dev/mtd3", 2 * kBlock - 1, "ab", &error), 1);
    EXPECT_EQ(WriteAt("/dev/mtd3", 2 * kBlock, "a", &error), -1);
    EXPECT_EQ(error, ENOSPC);
    // Erases go by whole blocks; a locked device takes neither erase nor write.
    erase_info_user half{0, kBlock / 2}, second{kBlock, kBlock};
    EXPECT_EQ(Request("/dev/mtd3", MEMERASE, &half), EINVAL);
    standin::setMtdLocked(3, true);
    EXPECT_EQ(Request("/dev/mtd3", MEMERASE, &second), EIO);
    EXPECT_EQ(WriteAt("/dev/mtd3", 0, "a", &error), -1);
    EXPECT_EQ(error, EROFS);
    EXPECT_EQ(Request("/dev/mtd3", MEMUNLOCK, &second), 0);
    EXPECT_EQ(Request("/dev/mtd3", MEMERASE, &second), 0);
    want.replace(kBlock, kBlock, std::string(kBlock, '\xFF'));
    EXPECT_EQ(FirstDifference(standin::mtdFlash(3), want), "");
    // A child program sees the same device: dd neither truncates nor overwrites.
    ylib_testing::writeFile("/tmp/image", std::string(kBlock, '\x0F'));
    ASSERT_EQ(ylib_testing::run({"/bin/dd", "if=/tmp/image", "of=/dev/mtd3", "bs=1024"}).status, 0);
    want.replace(0, kBlock, std::string(kBlock, '\0')); // F0 AND 0F
    EXPECT_EQ(FirstDifference(standin::mtdFlash(3), want), "");
    // A new extent gives the device its length; new flash reads as erased.
    ZELKMTDEXTENT extent{0x100000, 3 * kBlock};
    EXPECT_EQ(Request("/dev/mtd3", ZELK_MTD_SET_EXTENT, &extent), 0);
    EXPECT_EQ(FirstDifference(standin::mtdFlash(3), want + std::string(kBlock, '\xFF')), "");
}

TEST(StandinDevices, LinkSpeedAndPausesAreTheTestsToChoose)
{
    ylib_testing::addEth0(1500);
    standin::setLinkSpeed("eth0", 100);
    int sock = ::socket(AF_INET, SOCK_DGRAM, 0);
    ethtool_cmd cmd{};
    cmd.cmd = ETHTOOL_GSET;
    ifreq ifr{};
    std::strcpy(ifr.ifr_name, "eth0");
    ifr.ifr_data = reinterpret_cast<char *>(&cmd);
    ASSERT_EQ(::ioctl(sock, SIOCETHTOOL, &ifr), 0);
    ::close(sock);
    EXPECT_EQ(ethtool_cmd_speed(&cmd), 100u);

    standin::skipPauses();
    EXPECT_EQ(::sleep(30), 0u);
    bool traced = false;
    for (const auto &e : standin::trace())
        traced = traced || (e.call == "sleep" && e.detail == "seconds=30");
    EXPECT_TRUE(traced);
}

} // namespace
