#include <cstdint>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "updt_analysis.h"
#include "ylib_info.h"
#include "zelk_partition.h"

namespace {

constexpr const char *kRaidSystemDevice = "/dev/md0";
constexpr const char *kSystemDisk = "/dev/hda";
// Room kept free beside the unpacked patch, in KB.
constexpr int64_t kReserveKBytes = 10240;
// A system partition that can be grown counts with this many sectors.
constexpr long long kResizedSectors = 722862;

// Room of the system partition in KB; false when it cannot be found out.
bool SystemRoomKBytes(unsigned long long &ullRoom)
{
    if (YLIBCINFOIsSupportRaid()) {
        ylib::UniqueFd fd(open(kRaidSystemDevice, O_RDONLY | O_CLOEXEC));
        if (!fd.Valid()) {
            YLOG_ERR("Failed to open [%s]", kRaidSystemDevice);
            return false;
        }
        uint64_t ullBytes = 0;
        if (ioctl(fd.Get(), BLKGETSIZE64, &ullBytes) != 0) {
            YLOG_ERR("Failed to ioctl get size [BLKGETSIZE64]");
            return false;
        }
        ullRoom = static_cast<uint32_t>(ullBytes >> 10);
        return true;
    }
    long long llSectors = RCPartitionConfigs(1, kSystemDisk, nullptr, nullptr);
    if (llSectors < 0) {
        YLOG_ERR("RCPartitionConfigs(/dev/hda1) failed");
        return false;
    }
    if (UPDTIsSysPartitionResizable(llSectors) == 1) llSectors = kResizedSectors;
    ullRoom = static_cast<unsigned long long>(llSectors) / 2;
    return true;
}

} // namespace

extern "C" int UPDTCheckSysPartitionSize(int64_t llKBytes)
{
    unsigned long long ullRoom = 0;
    if (!SystemRoomKBytes(ullRoom)) return 0;
    // A size from the patch near the top of the range must not wrap round
    // into a small need.
    const int64_t llNeed = llKBytes > INT64_MAX - kReserveKBytes ? INT64_MAX : llKBytes + kReserveKBytes;
    if (llNeed < 0 || static_cast<unsigned long long>(llNeed) <= ullRoom) return 1;
    YLOG_ERR("System Partition is not sufficient. (%lu < %lld)", static_cast<unsigned long>(ullRoom),
             static_cast<long long>(llNeed));
    return 0;
}
