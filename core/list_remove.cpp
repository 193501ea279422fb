#include <cstring>

#include "core/internal/log.h"
#include "core/internal/szlist.h"
#include "ylib_list.h"

const char *YLIBCSzListRemove(PYLIBSZLIST pList, int idx)
{
    if (!pList || idx < 0 || idx >= pList->nItem) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    // The string bytes stay where they are; only the slot is given back.
    const char *removed = pList->item[idx];
    std::memmove(&pList->item[idx], &pList->item[idx + 1],
                 static_cast<std::size_t>(pList->nItem - idx - 1) * sizeof(char *));
    pList->nItem -= 1;
    // The slot given back is part of the free bytes a stored list carries
    // into its file: no stale address stays there.
    pList->item[pList->nItem] = nullptr;
    pList->cbFree += ylib::szlist::kSlot;
    return removed;
}
