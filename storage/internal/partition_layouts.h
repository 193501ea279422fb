// The known partition layouts of the appliance's data disks, searched in
// this order by the layout check and the row look-up.
#pragma once

#include <cstddef>

namespace ylib::layout {

struct PartitionExtent {
    unsigned long long start;
    long long size;
    unsigned int type;
};

struct KnownLayout {
    int version;
    int kind;
    PartitionExtent first;
    PartitionExtent second;
};

extern const KnownLayout kKnownLayouts[];
extern const std::size_t kKnownLayoutCount;

} // namespace ylib::layout
