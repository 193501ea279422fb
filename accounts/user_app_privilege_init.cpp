/*
 * Turns a bit mask into a newly allocated list of application ids, which the caller must free;
 * null means the allocation failed.
 */
#include "zelk_user.h"

extern "C" PYLIBSZLIST ZELKUserAppPrivilegeListInit(int flags)
{
    static const struct {
        int bit;
        const char *id;
    } kFlagIds[] = {{0x1, ZELK_APP_FTP},
                    {0x4, ZELK_APP_AUDIO},
                    {0x8, ZELK_APP_DOWNLOAD},
                    {0x10, ZELK_APP_SURVEIL},
                    {0x20, ZELK_APP_WEBDAV}};
    PYLIBSZLIST list = YLIBCSzListAlloc(YLIB_SZLIST_MIN_ALLOC);
    if (list == nullptr)
        return nullptr;
    // Flags 0x5 gives the ids for 0x1 and 0x4; bits without a row, such as 0x2, are ignored.
    for (const auto &f : kFlagIds)
        if ((flags & f.bit) != 0)
            YLIBCSzListPush(&list, f.id);
    return list;
}
