// Emulated disks answer size and drive requests for every program of the
// root; chosen opens fail; a loop disk is a real block device at a literal
// path; the mount-table and sysfs stand-ins show what the test put there.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <linux/major.h>
#include <linux/raid/md_u.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/support/root/fixture.h"
#include "testing/support/root/loop_disk.h"
#include "testing/support/standins/md_arrays.h"
#include "testing/support/standins/standin.h"
#include "testing/support/standins/standin_disks.h"
#include "testing/support/standins/sys_tree.h"
#include "zelk_raid.h"

namespace {

using namespace ylib_testing;

TEST(StandinDisks, SizeRequestsOnARegularFileUnderDev)
{
    // BLKGETSIZE64 answers in bytes and BLKGETSIZE in 512-byte sectors, so a disk of 5 * 512 must
    // give 2560 and 5.
    ylib_testing::addDisk("sdq", 5 * 512);
    const int fd = ::open("/dev/sdq", O_RDONLY);
    ASSERT_GE(fd, 0);
    // Neither expected answer is 1, so a request that succeeds without storing anything fails the
    // checks below.
    uint64_t bytes = 1;
    unsigned long sectors = 1;
    ASSERT_EQ(::ioctl(fd, BLKGETSIZE64, &bytes), 0);
    ASSERT_EQ(::ioctl(fd, BLKGETSIZE, &sectors), 0);
    EXPECT_EQ(bytes, 5u * 512);
    EXPECT_EQ(sectors, 5u);
    // The descriptor stays open across the change, so the new size has to come from the request
    // and not from the open. Zero is a size like any other: the request still succeeds.
    ylib_testing::setDiskSize("sdq", 0);
    ASSERT_EQ(::ioctl(fd, BLKGETSIZE64, &bytes), 0);
    EXPECT_EQ(bytes, 0u);
    ::close(fd);

    // A file the test did not make a disk is none, under /dev or elsewhere:
    // the kernel answers as it would.
    ylib_testing::writeFile("/dev/md0", "x");
    ylib_testing::writeFile("/tmp/plain", "x");
    for (const char *path : {"/dev/md0", "/tmp/plain"}) {
        SCOPED_TRACE(path);
        const int plain = ::open(path, O_RDONLY);
        ASSERT_GE(plain, 0);
        EXPECT_EQ(::ioctl(plain, BLKGETSIZE64, &bytes), -1);
        EXPECT_EQ(errno, ENOTTY);
        ::close(plain);
    }
}

// Each process keeps what it read of the devices' control files; a change
// made since, by the test or by a program (the mdadm stand-in removes an
// array's record), is seen at its next request.
TEST(StandinDisks, AProcessThatAskedBeforeSeesEveryChange)
{
    const ylib_testing::SysTree sys; // the array's member folders
    ylib_testing::addDisk("sdq", 5 * 512);
    ylib_testing::addMdArray({.md = 2});
    // Both descriptors are opened once and serve all the cases, so each change must show through a
    // descriptor that was already in use. O_CLOEXEC keeps them out of the programs the cases
    // start.
    const int disk = ::open("/dev/sdq", O_RDONLY | O_CLOEXEC);
    const int md = ::open("/dev/md2", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(disk, 0);
    ASSERT_GE(md, 0);
    // The request's answer (what value holds after it), or its errno.
    const auto shown = [](int fd, unsigned long request, void *arg, const auto &value) {
        // value is a reference because it is read only after the ioctl has filled it; a copy taken
        // at the call would still hold the zero from before.
        return ::ioctl(fd, request, arg) == 0 ? std::to_string(value)
                                              : "errno " + std::to_string(errno);
    };
    // One line of four answers: bytes, sectors, the array's level and the second sync number. The
    // variables start at zero on each call, so nothing carries over from the call before.
    const auto ask = [&] {
        uint64_t bytes = 0, sync[3] = {};
        unsigned long sectors = 0;
        mdu_array_info_t info{};
        return shown(disk, BLKGETSIZE64, &bytes, bytes) + " " +
               shown(disk, BLKGETSIZE, &sectors, sectors) + " " +
               shown(md, GET_ARRAY_INFO, &info, info.level) + " " +
               shown(md, ZELK_MD_SYNC_STATUS, sync, sync[1]);
    };
    // A failed ASSERT leaves only this lambda, not the test; the case then goes on to its
    // comparison.
    const auto removedByAProgram = [](const char *path) {
        const auto r = run({"/bin/rm", path});
        ASSERT_EQ(r.status, 0) << r.err;
    };
    // The cases build on each other, so their order matters. After 7 * 512 the answers are 3584
    // and 7; the 64-bit size of 9 * 512 changes only the first, to 4608. Dropping the plain size
    // brings the sectors back to 5 and leaves 4608 standing. Errno 19 is ENODEV, for an array
    // without its record; 25 is ENOTTY, for a file that is no longer a disk.
    const struct {
        const char *name;
        std::function<void()> change;
        std::string expected;
    } cases[] = {
        {"none", [] {}, "2560 5 1 0"},
        {"the size chosen", [] { ylib_testing::setDiskSize("sdq", 7 * 512); }, "3584 7 1 0"},
        {"the 64-bit size chosen", [] { ylib_testing::setDiskSize64("sdq", 9 * 512); }, "4608 7 1 0"},
        {"the size dropped", [] { ylib_testing::setDiskSize("sdq", std::nullopt); }, "4608 5 1 0"},
        {"the array stopped by a program",
         [&] { removedByAProgram("/run/standin/md/md2.info"); },
         "4608 5 errno 19 errno 19"},
        {"the array started again, syncing",
         [] { ylib_testing::addMdArray({.md = 2, .level = 5, .sync = {1, 2, 3}}); }, "4608 5 5 2"},
        {"the disk's mark removed by a program",
         [&] { removedByAProgram("/run/standin/disk/sdq.disk"); },
         "errno 25 errno 25 5 2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_EQ(ask(), c.expected);
        // The second round shows that what the process kept after noticing the change is the new
        // state too.
        EXPECT_EQ(ask(), c.expected) << "asked again";
    }
    ::close(disk);
    ::close(md);
}

TEST(StandinDisks, RefusedOpensForEveryProgram)
{
    ylib_testing::addDisk("sdq");
    ylib_testing::addDisk("sdr");
    ylib_testing::refuseOpen("/dev/sdq", ENXIO);
    ylib_testing::refuseOpen("/dev/sdr", ENOMEDIUM);
    EXPECT_EQ(::open("/dev/sdq", O_RDONLY), -1);
    EXPECT_EQ(errno, ENXIO);
    EXPECT_EQ(::open("/dev/sdr", O_RDONLY), -1);
    EXPECT_EQ(errno, ENOMEDIUM);
    // dd is a separate program, so its message shows that the refusal and its errno reach child
    // processes.
    const auto dd = run({"dd", "if=/dev/sdr", "of=/dev/null", "count=1"});
    EXPECT_NE(dd.status, 0);
    EXPECT_NE(dd.err.find("No medium found"), std::string::npos) << dd.err;
    bool traced = false;
    for (const auto &e : ylib_testing::trace())
        traced = traced || (e.call == "open" && e.device == "/dev/sdq" && e.error == ENXIO);
    EXPECT_TRUE(traced);
}

TEST(StandinDisks, LoopDiskTakesARealFileSystem)
{
    // 32 << 20 is 32 MiB. The disk object lives to the end of the test, so it outlasts the mount.
    ylib_testing::LoopDisk disk("/dev/sdq", "/tmp/sdq.img", 32 << 20);
    struct stat st;
    ASSERT_EQ(::stat("/dev/sdq", &st), 0);
    EXPECT_TRUE(S_ISBLK(st.st_mode));
    ASSERT_EQ(run({"mkfs.ext4", "-q", "-F", "/dev/sdq"}).status, 0);
    ylib_testing::makeDir("/mnt/sdq");
    ASSERT_EQ(::mount("/dev/sdq", "/mnt/sdq", "ext4", 0, nullptr), 0) << strerror(errno);
    ylib_testing::writeFile("/mnt/sdq/file", "kept");
    EXPECT_NE(readFile("/proc/mounts").find("/dev/sdq /mnt/sdq ext4 "), std::string::npos);
    // The file system must be off the device before the disk object goes out of scope.
    ASSERT_EQ(::umount("/mnt/sdq"), 0);
}

TEST(StandinKernelFiles, MountTableAndSysfsAreTheTests)
{
    {
        // The doubled backslash puts \040 in the table, the octal form in which mount tables write
        // a space. The lines hold only while this object lives, hence the inner block.
        ylib_testing::MountTableLines table("//srv/a /mnt/a\\040b cifs rw 0 0\n");
        EXPECT_EQ(readFile("/proc/mounts"), "//srv/a /mnt/a\\040b cifs rw 0 0\n");
    }
    // With the object gone, the table lists a root mount again, which the single line above did
    // not have.
    EXPECT_NE(readFile("/proc/mounts").find(" / "), std::string::npos);

    ylib_testing::SysTree sys;
    sys.addDisk({.name = "sdq", .model = "M1"});
    EXPECT_EQ(readFile("/sys/block/sdq/device/model"), "M1\n");
    EXPECT_EQ(readFile("/sys/block/sdq/device/state"), "running\n");
    // readlink adds no terminating zero; the zero-filled buffer and the byte held back supply it.
    char link[256] = "";
    ASSERT_GT(::readlink("/sys/block/sdq/device", link, sizeof link - 1), 0);
    // rfind from position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(std::string(link).rfind("../../devices/pci", 0), 0u) << link;
}

} // namespace
