/*
 * Replaces a group's name in the shares' access lists. GROUPIShareRename opens the share database,
 * and RenameGroupInShares edits the lists through a callback that reports whether a list changed.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "accounts/internal/group_db_internal.h"
#include "core/internal/log.h"
#include "shares/share_db.h"
#include "shares/share_lists.h"
#include "zelk_group.h"
#include "zelk_share.h"

namespace zelk::group {

int RenameGroupInShares(PZELKSHAREDB pDb, const char *szOldGrp, const char *szNewGrp)
{
    return zelk::share::EditShareAccessLists(pDb, [&](const char *list, std::string &out) {
        char *renamed = nullptr;
        const int r = ReplaceGrpInString(const_cast<char *>(list), &renamed, szOldGrp, szNewGrp);
        if (r < 0) {
            YLOG_ERR("ReplaceGrpInString fail ZELKErr=[0x%04X]", YLIBCErrorGetCode());
            return -1;
        }
        // Only a result of 1 hands over a new string, which is copied to out and freed here; 0
        // leaves out untouched.
        if (r == 1) {
            out = renamed;
            std::free(renamed);
        }
        return r;
    });
}

}  // namespace zelk::group

extern "C" int GROUPIShareRename(const char *szOldGrp, const char *szNewGrp)
{
    if (szOldGrp == nullptr || szNewGrp == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // The comparison is exact, so "staff" to "Staff" still counts as a rename.
    if (std::strcmp(szOldGrp, szNewGrp) == 0)
        return 0;
    // The owner covers the early returns; release() later hands the database to an explicit close
    // whose result is checked.
    zelk::share::ShareDb db(ZELKShareDBOpen());
    if (!db) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    if (zelk::group::RenameGroupInShares(db.get(), szOldGrp, szNewGrp) != 0)
        return -1;
    // The close writes the database's tree.
    if (ZELKShareDBClose(db.release()) != 0)
        return -1;
    return 0;
}
