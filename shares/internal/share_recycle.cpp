#include "shares/internal/share_recycle.h"

#include <strings.h>

#include "core/internal/error_keep.h"
#include "core/internal/log.h"
#include "shares/share_db.h"
#include "ylib_bdb.h"
#include "ylib_lock.h"
#include "zelk_share.h"

namespace zelk::share {

bool IsHomeShare(const char *szShare)
{
    return szShare != nullptr && strcasecmp(szShare, "home") == 0;
}

int SetShareFlag(const char *szShare, uint32_t flag, bool blOn, bool blOnlyWhenChanged)
{
    if (szShare == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // The read, the store and the Samba dump happen under one exclusive
    // hold of the share lock, so no other change of the same share can land
    // between the read and the store and be lost.
    if (YLIBCFileLock(YLIB_LOCK_SMB | YLIB_LOCK_EX, 5) != 0) {
        YLIB_SET_ERR(YLIB_ERR_LOCK_TIMEOUT);
        return -1;
    }
    int result = -1;
    {
        ShareDb db(ZELKShareDBOpen());
        if (!db) {
            YLIB_SET_ERR(YLIB_ERR_OPEN);
        } else {
            PZELKSHARE raw = nullptr;
            if (ZELKShareDBGet(db.get(), szShare, &raw) == 0) {
                ShareBlock share(raw);
                const uint32_t before = share->flags;
                share->flags = blOn ? (before | flag) : (before & ~flag);
                if (blOnlyWhenChanged && share->flags == before) {
                    result = 0;
                } else if (ZELKShareDBSet(db.get(), share->szName, share.get()) != 0) {
                    YLOG_ERR("ZELKShareDBSet(%s) failed. zelkerr=0x%04X", share->szName,
                             YLIBCErrorGetCode());
                } else if (ZELKShareDBDump(db.get()) != 0) {
                    YLOG_ERR("ZELKShareDBDump failed. zelkerr=0x%04X", YLIBCErrorGetCode());
                    // The record is stored but the Samba configuration still
                    // has the old setting: the next open rebuilds the
                    // database from the file, so the two agree again.
                    const ylib::ErrorStateKeeper keep;
                    YLIBCBdbConfSyncTimeSet(db->pBdb, 0);
                } else {
                    result = 0;
                }
            }
            // The close writes the tree: its failure fails a store that
            // had succeeded; after an earlier failure that one's code stays.
            if (result == 0) {
                if (ZELKShareDBClose(db.release()) != 0) result = -1;
            } else {
                const ylib::ErrorStateKeeper keep;
                db.reset();
            }
        }
    }
    if (YLIBCFileUnlock(YLIB_LOCK_SMB) != 0) {
        YLIB_SET_ERR(YLIB_ERR_UNLOCK);
        result = -1;
    }
    return result;
}

}  // namespace zelk::share
