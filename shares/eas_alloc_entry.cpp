/*
 * Grows a stream's entry table by count zeroed slots, or by 5 when count is 0. On failure the old
 * table and its slot count stay valid.
 */
#include "zelk_ea.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/internal/log.h"

extern "C" int EASAllocEntry(PZELKEASTREAM pStream, int count)
{
    if (!pStream || count < 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const int add = count == 0 ? 5 : count;
    if (pStream->allocated > INT_MAX - add) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const std::size_t total = static_cast<std::size_t>(pStream->allocated + add);
    void *grown = pStream->entries
                      ? std::realloc(pStream->entries, total * sizeof(ZELKEASENTRY))
                      : std::calloc(total, sizeof(ZELKEASENTRY));
    if (!grown) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    pStream->entries = static_cast<ZELKEASENTRY *>(grown);
    // realloc leaves the added part undefined: growing 5 slots by 3 clears slots 5 to 7.
    std::memset(pStream->entries + pStream->allocated, 0, add * sizeof(ZELKEASENTRY));
    pStream->allocated += add;
    return 0;
}
