/*
 * Splits a colon-separated folder list and collects the share name of each path, without repeats,
 * in *ppList. For example, "/photo/a:/photo/b:/music" gives "photo" and "music".
 */
#include "core/internal/owned_containers.h"
#include "services/internal/bkp_work.h"
#include "ylib_string.h"

int ZELKBkpFolderShareParse(const char *szFolders, YLIBSZLIST **ppList)
{
    if (szFolders == nullptr || ppList == nullptr) {
        BKP_LOG("Bad paremeter");
        return -1;
    }
    // A list passed in is added to, and a null one is allocated here. Either way it belongs to the
    // caller, who must free it after a failure too, when it may be partly filled.
    if (*ppList == nullptr && (*ppList = YLIBCSzListAlloc(1024)) == nullptr) {
        BKP_LOG("Out of memory!!");
        return -1;
    }
    ylib::SzListPtr paths(YLIBCSzListAlloc(1024));
    if (!paths) {
        BKP_LOG("Out of memory!!");
        return -1;
    }
    if (ylib::WithBlockAddress(paths, [&](YLIBSZLIST **pp) {
            return YLIBCStrSep(szFolders, ":", pp);
        }) < 0) {
        BKP_LOG("YLIBCStrSep() failed");
        return -1;
    }
    for (int i = 0; i < paths->nItem; ++i) {
        const char *path = YLIBCSzListGet(paths.get(), i);
        if (path == nullptr || *path == '\0')
            continue;
        // Each path gets a fresh list, so field 1 cannot come from the path before it.
        ylib::SzListPtr fields(YLIBCSzListAlloc(1024));
        if (!fields) {
            BKP_LOG("Out of memory!!");
            return -1;
        }
        if (ylib::WithBlockAddress(fields, [&](YLIBSZLIST **pp) {
                return YLIBCStrSep(path, "/", pp);
            }) < 0) {
            BKP_LOG("YLIBCStrSep() failed");
            return -1;
        }
        // The field between the first and the second "/".
        const char *share = fields->nItem > 1 ? YLIBCSzListGet(fields.get(), 1) : nullptr;
        // A path without a "/", or with nothing after the first one, names no share and is
        // skipped.
        if (share == nullptr || *share == '\0')
            continue;
        if (YLIBCSzListFind(*ppList, share) < 0 && YLIBCSzListPush(ppList, share) < 0)
            return -1;
    }
    return 0;
}
