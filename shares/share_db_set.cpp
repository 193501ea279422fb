#include <cstdlib>
#include <cstring>
#include <string>

#include "core/internal/error_keep.h"
#include "core/internal/log.h"
#include "shares/share_db.h"
#include "zelk_share.h"

namespace {

// A value that would break a line of the Samba configuration apart.
bool share_text_splits_line(const ZELKSHARE &share)
{
    for (const auto field : zelk::share::kShareStringFields) {
        const char *s = share.*field;
        if (s != nullptr && std::strpbrk(s, "\r\n") != nullptr)
            return true;
    }
    return false;
}

struct ShareSetBuffers {
    void *oldValue = nullptr;
    size_t cbOldValue = 0;
    void *packed = nullptr;
    ~ShareSetBuffers()
    {
        YLIBCBdbFree(oldValue);
        std::free(packed);
    }
};

}  // namespace

extern "C" int ZELKShareDBSet(PZELKSHAREDB pDb, const char *szOldName, const ZELKSHARE *pShare)
{
    using namespace zelk::share;
    if (pDb == nullptr || pDb->pBdb == nullptr || pShare == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (share_text_splits_line(*pShare)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Everything about the new record is settled before anything is
    // deleted: a record that fails the rules leaves the old one in place.
    ShareBlock share(ZELKShareAlloc(pShare));
    if (!share)
        return -1;
    const auto key = ShareKey(share->szName);
    if (!key)
        return -1;
    ShareSetBuffers b;
    size_t cbPacked = 0;
    b.packed = ZELKShareDBPack(share.get(), &cbPacked);
    if (b.packed == nullptr)
        return -1;

    std::optional<std::string> oldKey;
    if (szOldName != nullptr) {
        oldKey = ShareKey(szOldName);
        if (!oldKey)
            return -1;
        if (YLIBCBdbGet(pDb->pBdb, oldKey->c_str(), oldKey->size() + 1, &b.oldValue,
                        &b.cbOldValue) == 0) {
            (void)YLIBCBdbDelete(pDb->pBdb, oldKey->c_str(), oldKey->size() + 1);
        } else {
            YLIBCBdbFree(b.oldValue);
            b.oldValue = nullptr;
        }
    } else if (ZELKShareDBCheckExists(pDb, key->c_str(), key->size()) == 1) {
        YLIB_SET_ERR(ZELK_ERR_SHARE_EXISTS);
        return -1;
    }
    if (YLIBCBdbSet(pDb->pBdb, key->c_str(), key->size() + 1, b.packed, cbPacked) == 0)
        return 0;
    // The new record did not go in: the old one goes back, so the share is
    // never lost from the database.
    if (b.oldValue != nullptr) {
        const ylib::ErrorStateKeeper keep;
        if (YLIBCBdbSet(pDb->pBdb, oldKey->c_str(), oldKey->size() + 1, b.oldValue,
                        b.cbOldValue) != 0)
            YLOG_ERR("failed to put back share [%s], zelkerr=0x%04X", szOldName,
                     YLIBCErrorGetCode());
    }
    return -1;
}
