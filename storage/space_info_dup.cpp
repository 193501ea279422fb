/*
 * Duplicates a map record onto the array list that SpaceRaidListRefresh returns for it, passing
 * blNoVG through; a null source gives null with the error set.
 */
#include "zelk_space.h"

#include "core/internal/log.h"
#include "storage/internal/space_info_copy.h"

extern "C" SPACE_INFO *SpaceInfoDup(const SPACE_INFO *pMapSpace, int blNoVG)
{
    if (pMapSpace == nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    return ylib::space::SpaceInfoDupOnArrays(*pMapSpace, blNoVG,
                                             SpaceRaidListRefresh(pMapSpace->pRaidList));
}
