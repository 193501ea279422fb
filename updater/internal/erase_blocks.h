// Erase-block arithmetic of the partition records (gEraseBlockSize above 0).
#pragma once

#include <cstdint>

namespace updt {

// Whole blocks that hold the bytes (rounded up).
inline uint64_t BlocksNeeded(uint64_t bytes, uint32_t blockSize)
{
    return (bytes + blockSize - 1) / blockSize;
}

// Whole blocks of a partition (rounded down).
inline uint64_t BlocksOf(uint64_t bytes, uint32_t blockSize) { return bytes / blockSize; }

} // namespace updt
