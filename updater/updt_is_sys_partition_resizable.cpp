#include "core/internal/log.h"
#include "updt_analysis.h"
#include "zelk_partition.h"

namespace {

// The data partition must start beyond this sector for the system
// partition to grow into the gap.
constexpr unsigned long long kLastFixedSector = 1333331;
// The system partition sizes of the layouts that can grow, in sectors.
constexpr long long kGrowableSizes[] = {273042, 530082};

} // namespace

extern "C" int UPDTIsSysPartitionResizable(int64_t llSectors)
{
    unsigned long long ullStart = 0;
    if (RCPartitionConfigs(3, "/dev/hda", &ullStart, nullptr) < 0) {
        YLOG_ERR("RCPartitionConfigs(/dev/hda3) failed");
        return 0;
    }
    if (ullStart <= kLastFixedSector) {
        YLOG_ERR("System Partition is not resizeable. (%llu)", ullStart);
        return 0;
    }
    for (long long llSize : kGrowableSizes)
        if (llSectors == llSize) return 1;
    return 0;
}
