/*
 * Turns a list of paths into a list of share names without repeats, where an encrypted share is
 * written as "@name@".
 */
#include <string>

#include "services/internal/bkp_work.h"

int ZELKBkpShareListGet(YLIBSZLIST *pPaths, YLIBSZLIST **ppList)
{
    // A list passed in is refused, as the new one would overwrite its pointer.
    if (pPaths == nullptr || ppList == nullptr || *ppList != nullptr) {
        BKP_LOG("Input bad parameter.");
        return -1;
    }
    *ppList = YLIBCSzListAlloc(1024);
    if (*ppList == nullptr) {
        BKP_LOG("Out of memory!!");
        return -1;
    }
    for (int i = 0; i < pPaths->nItem; ++i) {
        const char *path = YLIBCSzListGet(pPaths, i);
        if (path == nullptr)
            return -1;
        std::string share(path[0] == '/' ? path + 1 : path);
        // Without a "/" find gives npos and substr keeps the whole text, so "/photo/trip" and
        // "photo" both give "photo".
        share = share.substr(0, share.find('/'));
        const int encrypted = checkIsEncryptShare(share.c_str());
        if (encrypted < 0) {
            BKP_LOG("checkIsEncryptShare() failed.");
            return -1;
        }
        const std::string name = encrypted == 1 ? "@" + share + "@" : share;
        // The partly filled list stays with the caller on failure.
        if (YLIBCSzListCaseFind(*ppList, name.c_str()) < 0 &&
            YLIBCSzListPush(ppList, name.c_str()) < 0)
            return -1;
    }
    return 0;
}
