/*
 * Lays out a header and its strings in one block and writes each string's address into the header.
 */
#include "accounts/internal/unpack_block.h"

#include <cstring>

#include "core/internal/log.h"
#include "ylib_string.h"

namespace zelk::user {

int FillUnpackBlock(void **ppBlock, size_t *pcb, size_t cbHeader,
                    const std::vector<std::string_view> &strings,
                    const std::vector<size_t> &slotOffsets)
{
    size_t need = cbHeader;
    for (std::string_view s : strings)
        need += s.size() + 1;
    // Growing may move the block and the clearing below wipes it, so the strings must not lie
    // inside it.
    if (YLIBCCheckAndRealloc(ppBlock, pcb, need) != 0) {
        YLOG_ERR("YLIBCCheckAndRealloc() failed! zelkerr=0x%04X", YLIBCErrorGetCode());
        return -1;
    }
    auto *base = static_cast<char *>(*ppBlock);
    std::memset(base, 0, *pcb);
    char *cursor = base + cbHeader;
    for (size_t i = 0; i < strings.size(); ++i) {
        std::memcpy(cursor, strings[i].data(), strings[i].size());
        cursor[strings[i].size()] = '\0';
        // Needs one offset per string, in the same order. The addresses are absolute and go stale
        // when the block moves.
        std::memcpy(base + slotOffsets[i], &cursor, sizeof cursor);
        cursor += strings[i].size() + 1;
    }
    return 0;
}

}  // namespace zelk::user
