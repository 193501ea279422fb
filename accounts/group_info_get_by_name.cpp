/*
 * Forwards a lookup by name to ZELKGroupInfoGetgrnam with its arguments unchanged.
 */
#include "zelk_group.h"

extern "C" int ZELKGroupInfoGetByName(const char *szName, uint32_t *pGid, char *szPasswd,
                                      int cbPasswd, PYLIBSZLIST *ppList)
{
    return ZELKGroupInfoGetgrnam(szName, pGid, szPasswd, cbPasswd, ppList);
}
