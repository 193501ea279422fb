/*
 * Appends the hidden folder names to the caller's list; a failed push leaves the earlier names in
 * it.
 */
#include "zelk_ea.h"

#include <initializer_list>

#include "core/internal/log.h"

extern "C" int EAHiddenDirList(PYLIBSZLIST *ppList)
{
    if (!ppList) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    for (const char *hidden : {"@eaDir", "@tmp", ".ZelkoranWorkingDirectory"})
        if (YLIBCSzListPush(ppList, hidden) < 0)
            return -1;
    return 0;
}
