#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/internal/log.h"
#include "core/internal/szlist.h"
#include "ylib_list.h"

PYLIBSZLIST YLIBCSzListExpand(PYLIBSZLIST pList)
{
    namespace sl = ylib::szlist;
    if (!pList) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    if (pList->cbAlloc > std::numeric_limits<int>::max() / 2) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    const int cbNew = pList->cbAlloc * 2;
    auto *grown = static_cast<PYLIBSZLIST>(std::malloc(static_cast<std::size_t>(cbNew)));
    if (!grown) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return nullptr;
    }
    sl::InitEmpty(grown, cbNew, pList->sortMode);
    // The strings are copied in item order; those of removed items stay
    // behind, so the new block is compact.
    // Every copy checks its room: a block whose items were not what its
    // counts say fails here instead of overrunning the new block.
    bool fits = pList->nItem >= 0 &&
                static_cast<std::int64_t>(pList->nItem) * sl::kSlot <= grown->cbFree;
    if (fits) {
        grown->nItem = pList->nItem;
        grown->cbFree -= pList->nItem * sl::kSlot;
    }
    for (int i = 0; fits && i < pList->nItem; ++i) {
        if (sl::IsGap(pList, i)) {
            grown->item[i] = grown->pEmpty;
            continue;
        }
        const char *sz = pList->item[i];
        grown->item[i] = sl::StoreString(grown, sz, std::strlen(sz));
        fits = grown->item[i] != nullptr;
    }
    if (!fits) {
        std::free(grown);
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    std::free(pList);
    return grown;
}
