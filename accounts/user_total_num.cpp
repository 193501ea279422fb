/*
 * Counts the users that match a mask by enumerating them into a temporary list and returning the
 * enumeration's own result.
 */
#include "core/internal/log.h"
#include "core/internal/owned_containers.h"
#include "zelk_user.h"

extern "C" int ZELKUserTotalNum(int mask)
{
    // At least one of bits 0, 1 and 3 must be set; a mask of 4 alone is refused.
    if ((mask & 0xB) == 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ylib::SzListPtr names(YLIBCSzListAlloc(512));
    if (!names) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    return ylib::WithBlockAddress(names, [&](YLIBSZLIST **pp) { return ZELKUserEnum(pp, mask); });
}
