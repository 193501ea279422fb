/*
 * Looks up a share by its plain or "@name@" form and passes its path to both index calls. A locked
 * share is left out and still gives 0.
 */
#include <cstring>
#include <string>

#include "services/internal/bkp_work.h"
#include "zelk_index.h"

int ZELKBkpShareReindex(const char *szShare)
{
    if (szShare == nullptr) {
        BKP_LOG("Bad parameters!");
        return -1;
    }
    // A task list writes an encrypted share as "@name@".
    std::string name(szShare);
    // The last character is dropped along with the first: "@photo@" becomes "photo", and a lone
    // "@" an empty name.
    if (!name.empty() && name.front() == '@')
        name = name.size() >= 2 ? name.substr(1, name.size() - 2) : std::string();
    if (name.size() >= ZELK_SHARE_KEY_MAX) {
        BKP_LOG("Bad parameters!");
        return -1;
    }
    PZELKSHARE share = nullptr;
    if (ZELKShareGet(name.c_str(), &share) != 0)
        return -1;
    if ((share->flags & ZELKSHARE_FLAG_ENC_MASK) != ZELKSHARE_FLAG_ENC_LOCKED) {
        ZELKIndexAdd(share->szPath, 3);
        ZELKFIndexAdd(share->szPath, nullptr, ZELK_FINDEX_REINDEX);
    }
    // Freed only now, as the index calls read szPath from it.
    ZELKShareFree(share);
    return 0;
}
