/*
 * Reads partitions 1 and 2 of a disk and looks for a row of kKnownLayouts with the same kind and
 * the same start, size and type for both. RCPartitionConfigs supplies the extents and returns a
 * negative size when it can't read a partition, which ends the check. The answer is 1 for a match
 * and 0 otherwise.
 */
#include "zelk_fs_progress.h"

#include "core/internal/log.h"
#include "storage/internal/partition_layouts.h"
#include "zelk_partition.h"

namespace {
bool SameExtent(const ylib::layout::PartitionExtent &a, const ylib::layout::PartitionExtent &b)
{
    return a.start == b.start && a.size == b.size && a.type == b.type;
}
} // namespace

extern "C" int ZELKPartitionCheckLayout(const char *szDisk, int kind, int *pVersion)
{
    if (!szDisk)
        return 0;
    ylib::layout::PartitionExtent found[2];
    // Partition numbers start at 1 and array slots at 0, so partition 2 lands in found[1].
    for (int n = 1; n <= 2; ++n) {
        ylib::layout::PartitionExtent &part = found[n - 1];
        part.start = 0;
        part.type = 0;
        part.size = RCPartitionConfigs(n, szDisk, &part.start, &part.type);
        if (part.size < 0) {
            YLOG_DEBUG("%s: dont contain partition [%d]", szDisk, n);
            return 0;
        }
    }
    // The first matching row wins; without one, *pVersion stays untouched.
    for (std::size_t i = 0; i < ylib::layout::kKnownLayoutCount; ++i) {
        const ylib::layout::KnownLayout &row = ylib::layout::kKnownLayouts[i];
        if (row.kind == kind && SameExtent(row.first, found[0]) &&
            SameExtent(row.second, found[1])) {
            if (pVersion)
                *pVersion = row.version;
            return 1;
        }
    }
    return 0;
}
