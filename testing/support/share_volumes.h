// Internal volumes that shares can live on: each a tmpfs at /volumeN on an
// md array of the space map, mounted and writable, with the array's
// "writebio" switch in the /sys fixture; a volume may be made read-only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "testing/support/fixture.h"
#include "testing/support/sys_tree.h"

namespace ylib_testing::shares {

struct VolumeSpec {
    int number = 1;       // /volume<number> on /dev/md<number + 1>
    int raidLevel = 1;    // md level of its array
    std::uint64_t bytes = 32u << 20;
};

class ShareVolumes {
public:
    explicit ShareVolumes(const std::vector<VolumeSpec> &specs = {{}});
    // The arrays go into a /sys fixture the test already holds (one that
    // also has bonds or disks), which must outlive the volumes.
    explicit ShareVolumes(SysTree &sys, const std::vector<VolumeSpec> &specs = {{}});
    ~ShareVolumes();
    ShareVolumes(const ShareVolumes &) = delete;
    ShareVolumes &operator=(const ShareVolumes &) = delete;

    // The array's "writebio" as the /sys fixture holds it ("1\n" at first).
    static std::string writeBio(int volume);
    void makeReadOnly(int volume);

private:
    void add(const std::vector<VolumeSpec> &specs);

    std::unique_ptr<SysTree> ownSys_;
    std::vector<std::unique_ptr<Volume>> volumes_;
};

}  // namespace ylib_testing::shares
