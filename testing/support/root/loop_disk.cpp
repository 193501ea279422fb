/*
 * Builds a block device from an image file: size the image, have the loop control device name a
 * free number, configure that device onto the image, then bind its node over a file at the wanted
 * path. The object keeps one descriptor on the loop device, which holds it until the destructor
 * detaches the bind and closes it.
 */
#include "testing/support/root/loop_disk.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include "testing/preload/control.h"
#include "testing/support/root/fixture.h"

namespace ylib_testing {
namespace {

[[noreturn]] void loopFailed(const std::string &what)
{
    throw FixtureError(what + ": " + std::strerror(errno));
}

// Another user of the machine may take the free device between the look-up
// and the set-up: look again.
constexpr int kLoopTries = 20;

} // namespace

LoopDisk::LoopDisk(std::string devicePath, const std::string &imagePath, std::uint64_t bytes)
    : path_(std::move(devicePath))
{
    writeFile(imagePath, "", 0600);
    if (::truncate(imagePath.c_str(), static_cast<off_t>(bytes)) != 0)
        loopFailed("size of " + imagePath);
    const int image = ::open(imagePath.c_str(), O_RDWR | O_CLOEXEC);
    if (image < 0)
        loopFailed("open " + imagePath);
    const std::string loops = ZELK_STANDIN_LOOP_DIR;
    const int control = ::open((loops + "/loop-control").c_str(), O_RDWR | O_CLOEXEC);
    if (control < 0) {
        ::close(image);
        loopFailed("open " + loops + "/loop-control");
    }
    std::string node;
    for (int attempt = 0; attempt < kLoopTries && loop_ < 0; ++attempt) {
        const int n = ::ioctl(control, LOOP_CTL_GET_FREE);
        if (n < 0)
            break;
        node = loops + "/loop" + std::to_string(n);
        const int loop = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
        if (loop < 0)
            break; // not reachable in this root
        loop_config config{};
        config.fd = static_cast<__u32>(image);
        // With autoclear the kernel detaches the image at the device's last close, so a test that
        // dies early leaves nothing configured.
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        if (::ioctl(loop, LOOP_CONFIGURE, &config) == 0) {
            loop_ = loop;
            break;
        }
        // close() may overwrite errno, so the value is kept first. Only EBUSY, a device taken
        // since the look-up, leads to another attempt.
        const int error = errno;
        ::close(loop);
        if (error != EBUSY) {
            errno = error;
            break;
        }
    }
    const int error = errno;
    ::close(control);
    ::close(image); // the loop device holds the image now
    if (loop_ < 0) {
        errno = error;
        loopFailed("set up a loop device for " + imagePath + " (" + node + ")");
    }
    // A bind mount of a node needs an existing file as its target.
    writeFile(path_, "", 0600);
    if (::mount(node.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        // The destructor does not run when a constructor throws, so the loop descriptor is closed
        // here, with mount's errno kept for the message.
        const int saved = errno;
        ::close(loop_);
        errno = saved;
        loopFailed("bind " + node + " at " + path_);
    }
}

LoopDisk::~LoopDisk()
{
    ::umount2(path_.c_str(), MNT_DETACH);
    ::close(loop_); // the last close clears the device
}

} // namespace ylib_testing
