#include "accounts/internal/pending_changes.h"
#include "core/internal/log.h"
#include "ylib_lock.h"
#include "zelk_user.h"

namespace {

// Every account change holds these three exclusive, so a privilege change
// never interleaves its dump with a user change's.
constexpr uint32_t kAccountLocks = YLIB_LOCK_PW | YLIB_LOCK_GR | YLIB_LOCK_SMB | YLIB_LOCK_EX | YLIB_LOCK_NB;

}  // namespace

extern "C" int ZELKUserPrivilegeSet(const char *const *rgszName, PYLIBSZLIST const *rgList, int n)
{
    if (rgszName == nullptr || rgList == nullptr || n < 1) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (YLIBCFileLock(kAccountLocks, 5) != 0)
        return -1;
    int result = -1;
    zelk::user::RemoveDumpLeftovers();
    if (PZELKUSERDB db = ZELKUserDBOpen()) {
        // A list that cannot be stored or removed is logged by its step;
        // the files are written in any case.
        for (int i = 0; i < n; ++i) {
            if (rgList[i] != nullptr)
                USERIPrivilegeSet(db, rgszName[i], rgList[i]);
            else
                USERIPrivilegeDelete(db, rgszName[i]);
        }
        result = ZELKUserDBDump(db);
        ZELKUserDBClose(db);
    }
    YLIBCFileUnlock(kAccountLocks);
    return result;
}
