// The stream file's on-disk header and entry packing, shared by its reader
// and writer, and the layout check that keeps a damaged file from steering
// reads and writes outside its data area.
#pragma once

#include <cstdint>
#include <vector>

#include "zelk_ea.h"

namespace zelk::ea {

// (name length + 14) rounded down to a multiple of 4: 11 fixed bytes, the
// name with its NUL and the padding to the next multiple of 4.
inline uint32_t StreamEntrySize(uint32_t nameLength) { return (nameLength + 14u) & ~3u; }

void PackStreamHeader(const ZELKEASHEADER &header, unsigned char out[ZELK_EAS_HEADER_SIZE]);
// Sets the total size and the two descriptors from the data area.
void SettleStreamHeader(ZELKEASHEADER &header);
// The entry table as the file holds it after the header: each entry packed
// and padded with zeros to its size.
std::vector<unsigned char> PackStreamTable(const ZELKEASHEADER &header,
                                           const ZELKEASENTRY *entries);
void UnpackStreamHeader(const unsigned char in[ZELK_EAS_HEADER_SIZE], ZELKEASHEADER &header);

// True when the table and the values are laid out as every writer leaves
// them: the data start is the end of the entry table, the values lie back to
// back in table order from it, their lengths add up to the data length, and
// the data area ends at or before the end of the file.
bool StreamLayoutSound(const ZELKEASHEADER &header, const ZELKEASENTRY *entries,
                       uint64_t fileSize);

// Releases every name of the allocated slots and the table itself.
void StreamReleaseTable(ZELKEASENTRY *entries, int allocated);

} // namespace zelk::ea
