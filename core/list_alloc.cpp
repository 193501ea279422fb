/*
 * Allocates an empty, unsorted list in a single block, raising a too small size to the minimum;
 * YLIBCSzListFree releases it.
 */
#include <cstdlib>

#include "core/internal/log.h"
#include "core/internal/szlist.h"
#include "ylib_list.h"

PYLIBSZLIST YLIBCSzListAlloc(int cbSize)
{
    if (cbSize < YLIB_SZLIST_MIN_ALLOC)
        cbSize = YLIB_SZLIST_MIN_ALLOC;
    auto *list = static_cast<PYLIBSZLIST>(std::malloc(static_cast<std::size_t>(cbSize)));
    if (!list) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return nullptr;
    }
    ylib::szlist::InitEmpty(list, cbSize, YLIB_SZLIST_UNSORTED);
    return list;
}
