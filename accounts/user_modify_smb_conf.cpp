#include <cstdlib>
#include <memory>

#include "accounts/internal/user_db_internal.h"
#include "accounts/internal/user_set.h"
#include "core/internal/log.h"
#include "core/internal/owned_containers.h"
#include "zelk_share.h"
#include "zelk_user.h"

namespace {

struct ShareDbCloser {
    void operator()(ZELKSHAREDB *p) const { ZELKShareDBClose(p); }
};
struct ShareFreer {
    void operator()(ZELKSHARE *p) const { ZELKShareFree(p); }
};

// One list of a shared folder after the renames: the record's own text, or
// a new one this object owns.
class RenamedList {
public:
    RenamedList() = default;
    ~RenamedList() { Release(); }
    RenamedList(const RenamedList &) = delete;
    RenamedList &operator=(const RenamedList &) = delete;

    // 1 changed, 0 not (also when the list could not be worked on).
    int Apply(char *szList, const YLIBSZHASH *pMap)
    {
        text_ = szList;
        if (szList == nullptr)
            return 0;
        char *out = buf_;
        size_t cb = cb_;
        const int r = ZELKUserModifyListConfig(szList, &out, &cb, pMap);
        if (r == 1) {
            buf_ = out;
            cb_ = cb;
            text_ = buf_;
        }
        return r == 1 ? 1 : 0;
    }
    char *Text() const { return text_; }

private:
    void Release()
    {
        std::free(buf_);
        buf_ = nullptr;
        cb_ = 0;
    }
    char *buf_ = nullptr;
    size_t cb_ = 0;
    char *text_ = nullptr;
};

}  // namespace

int zelk::user::ModifySmbConfIn(PZELKSHAREDB pDb, const YLIBSZHASH *pMap)
{
    if (pDb == nullptr || pMap == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ylib::SzHashPtr seen(YLIBCSzHashAlloc(512));
    if (!seen) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    // The walk starts at the first folder whatever the handle read before.
    if (YLIBCBdbCursorSetType(pDb->pBdb, YLIB_BDB_CURSOR_FIRST) != 0)
        return -1;
    PZELKSHARE cursorShare = nullptr;
    int visited = 0;
    int result = 0;
    for (;;) {
        if (ZELKShareDBCursorGet(pDb, &cursorShare) != 0) {
            if (YLIBCErrorGetCode() != ZELK_ERR_SHARE_DB_END) {
                YLOG_ERR("ZELKShareDBCursorGet() error. zelkerr=0x%04X", YLIBCErrorGetCode());
                result = -1;
            }
            break;
        }
        if (pDb->pBdb->cursorType != YLIB_BDB_CURSOR_NEXT)
            YLIBCBdbCursorSetType(pDb->pBdb, YLIB_BDB_CURSOR_NEXT);
        std::unique_ptr<ZELKSHARE, ShareFreer> share(cursorShare);
        cursorShare = nullptr;
        // A store moves the database's cursor: a folder may come round again.
        if (YLIBCSzHashGetValue(seen.get(), share->szName) != nullptr)
            continue;
        const char *name = share->szName;
        if (ylib::WithBlockAddress(seen, [name](PYLIBSZHASH *pp) {
                return YLIBCSzHashSetValue(pp, name, "1");
            }) < 0) {
            YLOG_ERR("HashSetValue failed.");
            result = -1;
            break;
        }
        ++visited;
        RenamedList deny, write, read;
        const int changed = deny.Apply(share->szDenyList, pMap) + write.Apply(share->szWriteList, pMap) +
                            read.Apply(share->szReadList, pMap);
        if (changed == 0)
            continue;
        ZELKSHARE record = *share;
        record.szDenyList = deny.Text();
        record.szWriteList = write.Text();
        record.szReadList = read.Text();
        record.cbAlloc = 0;
        record.cbLen = 0;
        if (ZELKShareDBSet(pDb, share->szName, &record) != 0) {
            YLOG_ERR("ZELKShareDBSet %s failed. zelkerr=0x%04X", share->szName, YLIBCErrorGetCode());
            result = -1;
            break;
        }
    }
    ZELKShareFree(cursorShare);
    if (result == 0 && visited > 0 && ZELKShareDBDump(pDb) != 0) {
        YLOG_ERR("ZELKShareDBDump failed. zelkerr=0x%04X", YLIBCErrorGetCode());
        result = -1;
    }
    return result;
}

extern "C" int ZELKUserModifySmbConf(const YLIBSZHASH *pMap)
{
    if (pMap == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    std::unique_ptr<ZELKSHAREDB, ShareDbCloser> db(ZELKShareDBOpen());
    if (!db) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    int result = zelk::user::ModifySmbConfIn(db.get(), pMap);
    if (ZELKShareDBClose(db.release()) != 0)
        result = -1;
    return result;
}
