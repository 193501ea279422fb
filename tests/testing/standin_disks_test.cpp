// Emulated disks answer size and drive requests for every program of the
// root; chosen opens fail; a loop disk is a real block device at a literal
// path; the mount-table and sysfs stand-ins show what the test put there.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/support/fixture.h"
#include "testing/support/loop_disk.h"
#include "testing/support/standin.h"
#include "testing/support/standin_disks.h"
#include "testing/support/sys_tree.h"

namespace {

namespace standin = ylib_testing::standin;
using ylib_testing::readFile;
using ylib_testing::run;

TEST(StandinDisks, SizeRequestsOnARegularFileUnderDev)
{
    standin::addDisk("sdq", 5 * 512);
    const int fd = ::open("/dev/sdq", O_RDONLY);
    ASSERT_GE(fd, 0);
    uint64_t bytes = 1;
    unsigned long sectors = 1;
    ASSERT_EQ(::ioctl(fd, BLKGETSIZE64, &bytes), 0);
    ASSERT_EQ(::ioctl(fd, BLKGETSIZE, &sectors), 0);
    EXPECT_EQ(bytes, 5u * 512);
    EXPECT_EQ(sectors, 5u);
    standin::setDiskSize("sdq", 0);
    ASSERT_EQ(::ioctl(fd, BLKGETSIZE64, &bytes), 0);
    EXPECT_EQ(bytes, 0u);
    ::close(fd);

    // A regular file elsewhere is no disk: the kernel answers as it would.
    ylib_testing::writeFile("/tmp/plain", "x");
    const int plain = ::open("/tmp/plain", O_RDONLY);
    ASSERT_GE(plain, 0);
    EXPECT_EQ(::ioctl(plain, BLKGETSIZE64, &bytes), -1);
    EXPECT_EQ(errno, ENOTTY);
    ::close(plain);
}

TEST(StandinDisks, RefusedOpensForEveryProgram)
{
    standin::addDisk("sdq");
    standin::addDisk("sdr");
    standin::refuseOpen("/dev/sdq", ENXIO);
    standin::refuseOpen("/dev/sdr", ENOMEDIUM);
    EXPECT_EQ(::open("/dev/sdq", O_RDONLY), -1);
    EXPECT_EQ(errno, ENXIO);
    EXPECT_EQ(::open("/dev/sdr", O_RDONLY), -1);
    EXPECT_EQ(errno, ENOMEDIUM);
    const auto dd = run({"dd", "if=/dev/sdr", "of=/dev/null", "count=1"});
    EXPECT_NE(dd.status, 0);
    EXPECT_NE(dd.err.find("No medium found"), std::string::npos) << dd.err;
    bool traced = false;
    for (const auto &e : standin::trace())
        traced = traced || (e.call == "open" && e.device == "/dev/sdq" && e.error == ENXIO);
    EXPECT_TRUE(traced);
}

TEST(StandinDisks, LoopDiskTakesARealFileSystem)
{
    ylib_testing::LoopDisk disk("/dev/sdq", "/tmp/sdq.img", 32 << 20);
    struct stat st;
    ASSERT_EQ(::stat("/dev/sdq", &st), 0);
    EXPECT_TRUE(S_ISBLK(st.st_mode));
    ASSERT_EQ(run({"mkfs.ext4", "-q", "-F", "/dev/sdq"}).status, 0);
    ylib_testing::makeDir("/mnt/sdq");
    ASSERT_EQ(::mount("/dev/sdq", "/mnt/sdq", "ext4", 0, nullptr), 0) << strerror(errno);
    ylib_testing::writeFile("/mnt/sdq/file", "kept");
    EXPECT_NE(readFile("/proc/mounts").find("/dev/sdq /mnt/sdq ext4 "), std::string::npos);
    ASSERT_EQ(::umount("/mnt/sdq"), 0);
}

TEST(StandinKernelFiles, MountTableAndSysfsAreTheTests)
{
    {
        ylib_testing::MountTableLines table("//srv/a /mnt/a\\040b cifs rw 0 0\n");
        EXPECT_EQ(readFile("/proc/mounts"), "//srv/a /mnt/a\\040b cifs rw 0 0\n");
    }
    EXPECT_NE(readFile("/proc/mounts").find(" / "), std::string::npos);

    ylib_testing::SysTree sys;
    sys.addDisk({.name = "sdq", .model = "M1"});
    EXPECT_EQ(readFile("/sys/block/sdq/device/model"), "M1\n");
    EXPECT_EQ(readFile("/sys/block/sdq/device/state"), "running\n");
    char link[256] = "";
    ASSERT_GT(::readlink("/sys/block/sdq/device", link, sizeof link - 1), 0);
    EXPECT_EQ(std::string(link).rfind("../../devices/pci", 0), 0u) << link;
}

} // namespace
