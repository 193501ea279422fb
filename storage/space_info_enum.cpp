/*
 * Lists spaces by type mask alone, through ZELKSpaceInfoFilter with its other criteria unset.
 */
#include "zelk_space.h"

extern "C" int ZELKSpaceInfoEnum(int typeMask, SPACE_INFO **ppHead)
{
    SPACE_FILTER filter{};
    filter.pTypeMask = &typeMask;
    return ZELKSpaceInfoFilter(&filter, ppHead);
}
