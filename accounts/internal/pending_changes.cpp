/*
 * Finishes what interrupted account changes still owe: leftover temporary files, group names in
 * the shared folders' lists, and user homes. The two recorded kinds follow one pattern: read the
 * pending record, keep the entries the database confirms, do the work, and remove the record last.
 * An early return therefore leaves the record in place, and the next change tries again.
 */
#include "accounts/internal/pending_changes.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "accounts/internal/group_db_internal.h"
#include "accounts/internal/pending_rename.h"
#include "accounts/internal/user_db_internal.h"
#include "accounts/internal/user_set.h"
#include "core/internal/error_keep.h"
#include "core/internal/log.h"
#include "shares/share_db.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "zelk_group.h"
#include "zelk_user.h"

namespace zelk::user {

namespace {

struct GroupDbClose {
    void operator()(PZELKGROUPDB p) const { ZELKGroupDBClose(p); }
};
struct UserDbClose {
    void operator()(PZELKUSERDB p) const { ZELKUserDBClose(p); }
};
struct UserFree {
    void operator()(PZELKUSER p) const { ZELKUserFree(p); }
};

// Whether the group database holds the group under the recorded name with
// the recorded gid: then the killed change's dump was done.
bool group_rename_held(PZELKGROUPDB db, const PendingRename &r)
{
    // The key is upper-cased, so a rename from "Staff" to "STAFF" keeps the same key. Only the
    // exact comparison with the stored spelling shows whether that rename was written.
    const auto key = UpperKey(r.to.c_str(), zelk::group::kGroupKeyMax);
    if (!key || key->empty())
        return false;
    char spelling[zelk::group::kGroupKeyMax] = "";
    if (ZELKGroupDBCheckExists(db, key->c_str(), key->size(), spelling, sizeof spelling) != 1 ||
        r.to != spelling)
        return false;
    const auto line = GetText(db->pGRPName, *key);
    PZELKGROUP g = nullptr;
    // For a group rename the record's uid field carries the gid. g stays null when the table has
    // no line for the key.
    const bool same = line && ZELKGroupDBUnpack(line->c_str(), &g) == 0 && g->gid == r.uid;
    ZELKGroupFree(g);
    return same;
}

}  // namespace

void RemoveDumpLeftovers()
{
    const ylib::ErrorStateKeeper keep;
    // The opens finish a dump stopped among its renames; what is left after
    // them was never renamed into place.
    ZELKUserDBClose(ZELKUserDBOpen());
    ZELKGroupDBClose(ZELKGroupDBOpen());
    (void)USERIRemoveTempFiles();
    (void)GROUPIRemoveTempFiles();
    // ENOENT is the ordinary case, where no temporary file was left behind.
    if (unlink(ZELK_SMB_CONF_TMP) != 0 && errno != ENOENT)
        YLOG_ERR("Remove [%s] failed! errno=%d/%m", ZELK_SMB_CONF_TMP, errno);
}

void FinishRecordedGroupRenames(PZELKSHAREDB shares)
{
    const ylib::ErrorStateKeeper keep;
    const auto pending = ReadPending(PendingKind::GroupRenames);
    if (!pending.empty()) {
        std::vector<PendingRename> held;
        {
            // The inner block closes the group database before the work on the shares begins.
            std::unique_ptr<ZELKGROUPDB, GroupDbClose> db(ZELKGroupDBOpen());
            if (!db) {
                YLOG_ERR("The group database cannot be opened; an interrupted group rename "
                         "waits for the next change.");
                return;
            }
            for (const auto &r : pending)
                if (group_rename_held(db.get(), r))
                    held.push_back(r);
        }
        // Entries the group files do not confirm are only logged; they go away with the record at
        // the end and are not tried again.
        if (held.size() != pending.size())
            YLOG_ERR("A group rename of an interrupted change did not reach the group files; "
                     "its shared folders' lists stay as they are.");
        if (!held.empty()) {
            YLOG_ERR("Finishing the group renames of an interrupted change.");
            // Used only when the caller passes no share database; a caller's own database is
            // neither opened nor closed here.
            zelk::share::ShareDb own;
            if (shares == nullptr) {
                own.reset(ZELKShareDBOpen());
                shares = own.get();
            }
            if (shares == nullptr) {
                YLOG_ERR("ZELKShareDBOpen failed. zelkerr=0x%04X", YLIBCErrorGetCode());
                return;
            }
            for (const auto &r : held) {
                if (zelk::group::RenameGroupInShares(shares, r.from.c_str(), r.to.c_str()) != 0) {
                    YLOG_ERR("Rename group in smb.conf failed.");
                    return;
                }
            }
            // release() gives up ownership before the explicit close, whose result is needed: a
            // failed close returns early and so keeps the record.
            if (own && ZELKShareDBClose(own.release()) != 0)
                return;
        }
    }
    RemovePending(PendingKind::GroupRenames);
}

void FinishRecordedHomes()
{
    const ylib::ErrorStateKeeper keep;
    const auto pending = ReadPending(PendingKind::UserHomes);
    // With homes switched off the block is skipped, yet the record is still removed, so switching
    // them on later does not bring these homes back.
    if (!pending.empty() &&
        YLIBCFileCheckKeyValue(YLIB_INFO_CONF, ZELK_USER_HOME_SWITCH, "yes", 0) == 1) {
        // Owns the user structures that items point to, so it has to live until USERIHomeFolderSet
        // has returned.
        std::vector<std::unique_ptr<ZELKUSER, UserFree>> users;
        std::vector<BatchItem> items;
        {
            std::unique_ptr<ZELKUSERDB, UserDbClose> db(ZELKUserDBOpen());
            for (const auto &h : pending) {
                const auto key = UpperKey(h.to.c_str(), ZELK_USERDB_KEY_MAX);
                PZELKUSER raw = nullptr;
                if (!db || !key || ZELKUserDBGet(db.get(), key->c_str(), &raw) != 0)
                    continue;
                // Ownership is taken before the checks below, so a user they skip is freed as
                // well.
                users.emplace_back(raw);
                // Only the user the killed batch created: same name, same uid.
                if (h.to != raw->szName || raw->uid != h.uid)
                    continue;
                BatchItem item;
                item.user = raw;
                item.changed = true;
                items.push_back(item);
            }
        }
        if (!items.empty()) {
            YLOG_ERR("Making the homes of an interrupted user batch.");
            std::vector<size_t> unmade;
            USERIHomeFolderSet(ZELK_USER_HOMES, items, &unmade);
            // A home still not made keeps the record, for the next batch.
            if (!unmade.empty())
                return;
        }
    }
    // Also reached when nothing was pending or no recorded user matched by name and uid.
    RemovePending(PendingKind::UserHomes);
}

}  // namespace zelk::user
