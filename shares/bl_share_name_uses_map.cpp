/*
 * Gives 1 for a USB or SATA share name and otherwise lets the BIOS flag decide.
 */
#include "zelk_power.h"
#include "zelk_share.h"

int BlShareNameUsesMap(const char *szName, int *pKind)
{
    if (szName == nullptr)
        return 0;
    const int kind = ZELKShareNameTypeGet(szName);
    if (pKind != nullptr)
        *pKind = kind;
    if ((kind & (ZELK_SHARE_NAME_USB | ZELK_SHARE_NAME_SATA)) != 0)
        return 1;
    return ZELKBiosFlagGet() != 0 ? 1 : 0;
}
