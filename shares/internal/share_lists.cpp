/*
 * Edits the comma-separated access lists of the shares in the share database. EditShareAccessLists
 * walks the records, hands each named share's lists to the caller's edit, and collects rebuilt
 * records for those that changed. The stores start only after the whole walk has succeeded, so a
 * failing edit leaves the database as it was. ReplaceListEntries works on one list's text alone.
 */
#include "shares/share_lists.h"

#include <array>
#include <cstddef>
#include <vector>

#include "core/internal/log.h"
#include "shares/share_db.h"

namespace zelk::share {

// Entries are compared whole and untrimmed: replacing "a" by "c" in "a,ab,a" gives "c,ab,c". An
// empty newEntry keeps the comma, so "a,b" becomes ",b". An empty list counts as one empty entry.
std::optional<std::string> ReplaceListEntries(std::string_view list, std::string_view oldEntry,
                                              std::string_view newEntry)
{
    std::string out;
    out.reserve(list.size());
    bool replaced = false;
    size_t start = 0;
    while (true) {
        const size_t comma = list.find(',', start);
        const std::string_view entry =
            list.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                               : comma - start);
        if (entry == oldEntry) {
            out += newEntry;
            replaced = true;
        } else {
            out += entry;
        }
        if (comma == std::string_view::npos)
            break;
        out += ',';
        start = comma + 1;
    }
    if (!replaced)
        return std::nullopt;
    return out;
}

namespace {

// The deny, write and read lists, in the order they are edited.
constexpr std::array<char *ZELKSHARE::*, 3> kEditedShareLists = {
    &ZELKSHARE::szDenyList, &ZELKSHARE::szWriteList, &ZELKSHARE::szReadList};

// The folder as it is to be stored again: everything it had but the
// lists, which come from lists; only the block's sizes are left to the
// allocation.
ShareBlock edited_share_record(const ZELKSHARE &share, const std::array<std::string, 3> &lists)
{
    // The copy borrows its pointers from share and lists, so both must stay alive until the
    // allocation returns.
    ZELKSHARE t = share;
    for (size_t i = 0; i < kEditedShareLists.size(); ++i)
        t.*kEditedShareLists[i] = const_cast<char *>(lists[i].c_str());
    t.cbAlloc = 0;
    t.cbLen = 0;
    return ShareBlock(ZELKShareAlloc(&t));
}

}  // namespace

int EditShareAccessLists(PZELKSHAREDB pDb, const ShareListEdit &edit)
{
    if (pDb == nullptr || pDb->pBdb == nullptr || !edit) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    std::vector<ShareBlock> changed;
    size_t visited = 0;
    PZELKSHARE raw = nullptr;
    const int walked = WalkShareDb(pDb, true, [&](const ShareDbRecord &rec) {
        // raw is handed to each unpack again and freed once after the walk, on success and failure
        // alike.
        if (ZELKShareDBUnPack(rec.value, rec.cbValue, &raw) != 0)
            return -1;
        if (raw->szName == nullptr || raw->szName[0] == '\0')
            return 0;
        ++visited;
        std::array<std::string, 3> lists;
        bool any = false;
        for (size_t i = 0; i < kEditedShareLists.size(); ++i) {
            const char *list = raw->*kEditedShareLists[i];
            const int r = edit(list != nullptr ? list : "", lists[i]);
            if (r < 0)
                return -1;
            // All three lists of a rebuilt record come from lists, so an untouched one must be
            // carried over or it would be stored empty.
            if (r == 0)
                lists[i] = list != nullptr ? list : "";
            any = any || r == 1;
        }
        if (!any)
            return 0;
        ShareBlock share = edited_share_record(*raw, lists);
        if (!share)
            return -1;
        changed.push_back(std::move(share));
        return 0;
    });
    ZELKShareFree(raw);
    if (walked != 0) {
        YLOG_ERR("ZELKShareDBCursorGet() error. zelkerr=0x%04X", YLIBCErrorGetCode());
        return -1;
    }
    for (const auto &share : changed) {
        if (ZELKShareDBSet(pDb, share->szName, share.get()) != 0) {
            YLOG_ERR("ZELKShareDBSet failed. zelkerr=0x%04X", YLIBCErrorGetCode());
            return -1;
        }
    }
    // One named share is enough for the dump, even when no list changed.
    if (visited > 0 && ZELKShareDBDump(pDb) != 0) {
        YLOG_ERR("ZELKShareDBDump failed. zelkerr=0x%04X", YLIBCErrorGetCode());
        return -1;
    }
    return 0;
}

}  // namespace zelk::share
