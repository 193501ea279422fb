/*
 * Sets the gid table's current gid record from the given file. The tag and key are those the dump
 * uses for its index line, so both sides must stay in step.
 */
#include "accounts/internal/id_table.h"
#include "core/internal/log.h"
#include "zelk_group.h"

extern "C" int GroupDBNextGidBuild(PYLIBBDB pGid, const char *szPath)
{
    if (pGid == nullptr || szPath == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    return zelk::user::BuildCurrentId(pGid, szPath,
                                      {ZELK_GROUP_INDEX_TAG, 65536, 95536,
                                       ZELK_GROUPDB_CURRENT_GID, ZELK_GROUPDB_CURRENT_GID_LEN});
}
