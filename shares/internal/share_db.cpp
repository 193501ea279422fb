/*
 * Runs callers' work on the share database under the shared lock and supplies the name, path and
 * account-table helpers around it. WithSharedShareDb nests in WithShareLockShared, so the database
 * opens after the lock is taken and closes before it is released, and the callback's result passes
 * out through both. Inside such a callback, WalkShareDb can hand the records one by one to a
 * visitor.
 */
#include "shares/share_db.h"

#include "core/internal/error_keep.h"
#include "core/internal/log.h"
#include "core/internal/trusted_table.h"
#include "ylib_lock.h"
#include "ylib_unicode.h"

namespace zelk::share {

std::optional<std::string> ShareKey(const char *szName)
{
    if (szName == nullptr || szName[0] == '\0') {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return std::nullopt;
    }
    char upper[ZELK_SHARE_KEY_MAX];
    // Names that differ only in case give one key. The longest key accepted is ZELK_SHARE_KEY_MAX
    // - 1 bytes.
    const int len = YLIBCUnicodeUTF8StrUpper(szName, upper, sizeof upper);
    if (len < 0)
        return std::nullopt;
    // A name whose key does not fit is refused, never cut into another key.
    if (len == 0 || len >= static_cast<int>(sizeof upper)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return std::nullopt;
    }
    return std::string(upper, static_cast<size_t>(len));
}

int WithShareLockShared(const std::function<int()> &work)
{
    if (YLIBCFileLock(YLIB_LOCK_SMB | YLIB_LOCK_SH | YLIB_LOCK_NB, 5) != 0) {
        YLIB_SET_ERR(YLIB_ERR_LOCK_TIMEOUT);
        return -1;
    }
    const int result = work();
    // A failed unlock sets the error state but keeps the result of the work, so a caller can get 0
    // with an error set.
    if (YLIBCFileUnlock(YLIB_LOCK_SMB) != 0)
        YLIB_SET_ERR(YLIB_ERR_UNLOCK);
    return result;
}

int WithSharedShareDb(const std::function<int(PZELKSHAREDB)> &work)
{
    return WithShareLockShared([&] {
        ShareDb db(ZELKShareDBOpen());
        if (!db) {
            YLIB_SET_ERR(YLIB_ERR_OPEN);
            return -1;
        }
        const int result = work(db.get());
        // Closing a database that was only read changes nothing the
        // caller should hear about.
        const ylib::ErrorStateKeeper keep;
        // Closed by hand: db was declared before keep, so left to its destructor it would close
        // after keep is gone.
        db.reset();
        return result;
    });
}

int MarkShareDbStale()
{
    PYLIBBDB table = nullptr;
    const int opened =
        ylib::OpenDbTable(&table, ZELK_SHARE_DB_PATH, "", 0, ZELK_SHARE_DB_PATH, 0644);
    if (opened != 0)
        return opened < 0 ? -1 : 0;
    // The table is closed even when the mark failed, so both outcomes are gathered before either
    // is judged.
    const int marked = YLIBCBdbConfSyncTimeSet(table, 0);
    // The close writes the tree: the mark holds only when it succeeds.
    const int closed = YLIBCBdbClose(table);
    return marked == 0 && closed == 0 ? 0 : -1;
}

// The visitor steers the walk: 0 goes on, a negative value ends it with -1, a positive one ends it
// with 0. As a full walk also gives 0, a visitor that searches must note its find itself.
int WalkShareDb(PZELKSHAREDB pDb, bool blSkipMeta,
                const std::function<int(const ShareDbRecord &)> &visit)
{
    if (pDb == nullptr || pDb->pBdb == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (YLIBCBdbCursorSetType(pDb->pBdb, YLIB_BDB_CURSOR_FIRST) != 0) {
        YLOG_ERR("YLIBCBdbCursorSetType() failed, zelkerr=0x%04X", YLIBCErrorGetCode());
        return -1;
    }
    // One pair of buffers serves the whole walk and is freed on every return, so a visitor must
    // copy what it wants to keep.
    struct Buffers {
        void *key = nullptr;
        size_t cbKey = 0;
        void *value = nullptr;
        size_t cbValue = 0;
        ~Buffers()
        {
            YLIBCBdbFree(key);
            YLIBCBdbFree(value);
        }
    } b;
    bool first = true;
    while (true) {
        if (YLIBCBdbCursorGet(pDb->pBdb, blSkipMeta ? 1 : 0, &b.key, &b.cbKey, &b.value,
                              &b.cbValue) != 0)
            return YLIBCErrorGetCode() == YLIB_ERR_DB_END ? 0 : -1;
        // Switched once, after the first get; otherwise the loop would keep asking for the first
        // record.
        if (first) {
            first = false;
            if (YLIBCBdbCursorSetType(pDb->pBdb, YLIB_BDB_CURSOR_NEXT) != 0) {
                YLOG_ERR("YLIBCBdbCursorSetType() failed, zelkerr=0x%04X", YLIBCErrorGetCode());
                return -1;
            }
        }
        std::string_view key;
        if (b.key != nullptr && b.cbKey > 0) {
            key = std::string_view(static_cast<const char *>(b.key), b.cbKey);
            if (key.back() == '\0')
                key.remove_suffix(1);
        }
        const int r = visit(ShareDbRecord{key, b.value, b.cbValue});
        if (r < 0)
            return -1;
        if (r > 0)
            return 0;
    }
}

AccountTables::~AccountTables()
{
    const ylib::ErrorStateKeeper keep;
    if (groups_ != nullptr)
        ZELKGroupDBClose(groups_);
    if (users_ != nullptr)
        ZELKUserDBClose(users_);
}

// When the groups fail, users_ stays open until the destructor closes it. Call it once per object,
// as a second call would overwrite open handles.
bool AccountTables::Open()
{
    users_ = ZELKUserDBOpen();
    if (users_ == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return false;
    }
    // Built or rebuilt from the group files when missing or out of date.
    groups_ = ZELKGroupDBOpen();
    if (groups_ == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return false;
    }
    return true;
}

bool PathInShare(std::string_view path, std::string_view sharePath)
{
    if (sharePath.empty() || path.substr(0, sharePath.size()) != sharePath)
        return false;
    // The match must end at a folder boundary: for the share "/volume1/photo" (14 bytes),
    // "/volume1/photo/a" has "/" at index 14 and is inside, "/volume1/photos" has "s" there and is
    // not. A sharePath ending in "/" would match only itself.
    return path.size() == sharePath.size() || path[sharePath.size()] == '/';
}

bool OnUsbVolume(const char *szPath)
{
    return szPath != nullptr && std::string_view(szPath).starts_with(kUsbVolumePrefix);
}

bool OnSataVolume(const char *szPath)
{
    return szPath != nullptr && std::string_view(szPath).starts_with(kSataVolumePrefix);
}

const char *HashValueOr(const YLIBSZHASH *pHash, const char *szKey, const char *szDefault)
{
    const char *v = pHash != nullptr ? YLIBCSzHashGetValue(pHash, szKey) : nullptr;
    return v != nullptr ? v : szDefault;
}

}  // namespace zelk::share
