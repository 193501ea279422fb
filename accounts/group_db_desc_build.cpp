/*
 * Fills the description table from the group description file through the shared BuildKeyedLines,
 * with ":" as the separator.
 */
#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "zelk_group.h"

extern "C" int GroupDBDescBuild(PYLIBBDB pDesc)
{
    if (pDesc == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    return zelk::user::BuildKeyedLines(pDesc, ZELK_GROUP_DESC_FILE, ":", 128, "group");
}
