/*
 * Works out a share's kind flags from its name alone; both flags can be set together.
 */
#include <initializer_list>
#include <strings.h>

#include "zelk_service.h"
#include "zelk_share.h"

ZELKSHARE_FLAGS ShareKindFlagsGet(const char *szName)
{
    ZELKSHARE_FLAGS flags = 0;
    if (ZELKServiceIdGet(szName) > 0)
        flags |= ZELKSHARE_FLAG_SERVICE;
    // Case is ignored, so "Photo" matches too; a null name skips this test.
    if (szName != nullptr)
        for (const char *media : {"photo", "video", "music", "homes"})
            if (strcasecmp(szName, media) == 0)
                flags |= ZELKSHARE_FLAG_MEDIAINDEX;
    return flags;
}
