/*
 * Takes down a volume group, then the physical volumes given, then its device path. A step that
 * fails does not stop the later ones, and the result is still 0.
 */
#include "zelk_lvm.h"

#include "core/internal/log.h"

extern "C" int ZELKLvmRemove(const char *szVGPath, const YLIBSZLIST *pPVList)
{
    if (szVGPath == nullptr) {
        YLOG_ERR("Bad parameters");
        return -1;
    }
    if (ZELKLvmVGRemove(szVGPath) != 0)
        YLOG_ERR("failed to remove VG %s", szVGPath);
    if (pPVList != nullptr)
        for (int i = 0; i < pPVList->nItem; ++i)
            ZELKLvmPVRemove(YLIBCSzListGet(pPVList, i));
    LvmRemoveDev(szVGPath);
    return 0;
}
