// The unpacked passwd and shadow records: a header followed by their
// strings, in one growable block of the caller.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace zelk::user {

// Grows *ppBlock (size *pcb) to the header plus the strings with their
// zeros, clears it, copies the strings behind the header and stores their
// addresses in slots (header offsets). 0; -1 with the error state set.
int FillUnpackBlock(void **ppBlock, size_t *pcb, size_t cbHeader,
                    const std::vector<std::string_view> &strings,
                    const std::vector<size_t> &slotOffsets);

}  // namespace zelk::user
