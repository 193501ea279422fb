/*
 * Turns a layout version and kind into the index of the first matching row of kKnownLayouts, or
 * -1; version 0 is looked up as 7.
 */
#include "zelk_fs_progress.h"

#include "storage/internal/partition_layouts.h"

extern "C" int ZELKPartitionLayoutIndexGet(int version, int kind)
{
    if (version == 0)
        version = 7; // the newest layout
    for (std::size_t i = 0; i < ylib::layout::kKnownLayoutCount; ++i) {
        const ylib::layout::KnownLayout &row = ylib::layout::kKnownLayouts[i];
        if (row.version == version && row.kind == kind)
            return static_cast<int>(i);
    }
    return -1;
}
