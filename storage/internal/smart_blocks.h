// The byte-level work on the 512-byte blocks a drive sends: the 8-bit sum
// that checks thresholds and identify data, the words of a values block
// made host order, and the ATA strings of the identify data.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zelk_smart.h"

namespace ylib::smart {

static_assert(sizeof(ZELK_SMART_ATTRIBUTE) == 12, "an attribute entry is 12 bytes");
static_assert(sizeof(ZELK_SMART_DATA) == ZELK_SMART_BLOCK_SIZE, "a SMART block is 512 bytes");

// The 8-bit sum of the bytes.
uint8_t Sum8(const void *data, std::size_t size);

// The drive sends its words least significant byte first; they are made
// host order (a no-op on a little-endian host, a swap on a big-endian one).
void ValuesToHostOrder(ZELK_SMART_DATA &values);

// An ATA string field of the identify data (two characters per word, the
// first in the word's second byte) as text, blanks trimmed on both ends,
// into out (at least length + 1 bytes).
void IdentifyText(const unsigned char *field, std::size_t length, char *out);

} // namespace ylib::smart
