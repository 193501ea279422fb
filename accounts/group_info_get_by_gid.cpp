/*
 * Forwards a lookup by gid to ZELKGroupInfoGetgrgid with its arguments unchanged.
 */
#include "zelk_group.h"

extern "C" int ZELKGroupInfoGetByGid(uint32_t gid, char *szName, int cbName, char *szPasswd,
                                     int cbPasswd, PYLIBSZLIST *ppList)
{
    return ZELKGroupInfoGetgrgid(gid, szName, cbName, szPasswd, cbPasswd, ppList);
}
