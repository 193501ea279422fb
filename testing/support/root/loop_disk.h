// A real block device for a test: an image file on a free loop device of
// this machine, bound at a literal path such as /dev/sdq, so sizes,
// mkfs.ext4 and mount are the kernel's own. The loop device clears itself
// once the object (and any mount of it) lets go. Loop devices are the
// machine's, shared with everything else: use them in few tests.
#pragma once

#include <cstdint>
#include <string>

namespace ylib_testing {

class LoopDisk {
public:
    // A sparse image of `bytes` at imagePath on a loop device, reachable at
    // devicePath.
    LoopDisk(std::string devicePath, const std::string &imagePath, std::uint64_t bytes);
    ~LoopDisk();
    LoopDisk(const LoopDisk &) = delete;
    LoopDisk &operator=(const LoopDisk &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string path_;
    int loop_ = -1;
};

} // namespace ylib_testing
