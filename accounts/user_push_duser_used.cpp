/*
 * Collects the domain users that the shares' write lists name, directly or through a group, into
 * the caller's list. It walks the share database, splits each write list at its commas and passes
 * every name to PushDomainUserOnce along with a hash of names seen, which is shared by all shares
 * so that a repeated user is not added again. The result is the number added, or -1; names pushed
 * before a failure stay in the list.
 */
#include <cstring>

#include "accounts/internal/user_lookup.h"
#include "core/internal/log.h"
#include "core/internal/owned_containers.h"
#include "shares/share_db.h"
#include "ylib_string.h"
#include "zelk_group.h"
#include "zelk_share.h"
#include "zelk_user.h"

namespace {

// The members of a group a write list names that are still valid users.
// The list is cleared first. 0; -1.
int DuserGroupMembers(const char *szGroup, ylib::SzListPtr &members)
{
    YLIBCSzListClear(members.get());
    // The member call works on the address of the list pointer, so the owner lends it out and
    // takes back whatever pointer the call leaves.
    return ylib::WithBlockAddress(
        members, [&](PYLIBSZLIST *pp) { return ZELKGroupListMember(szGroup, pp) == 0 ? 0 : -1; });
}

}  // namespace

namespace zelk::user {

int PushDomainUsersUsed(PYLIBSZLIST *ppList, PYLIBSZHASH *ppSeen)
{
    const zelk::share::ShareDb db(ZELKShareDBOpen());
    if (!db) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    ylib::SzListPtr entries(YLIBCSzListAlloc(512));
    ylib::SzListPtr members(YLIBCSzListAlloc(512));
    if (!entries || !members) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    int added = 0;
    // Adds a whole list of names to the running total; false means a push failed and the walk must
    // end.
    const auto pushAll = [&](const YLIBSZLIST *names) {
        for (int i = 0; i < names->nItem; ++i) {
            const int r = PushDomainUserOnce(names->item[i], ppList, ppSeen);
            if (r < 0)
                return false;
            added += r;
        }
        return true;
    };
    zelk::share::ShareBlock share;
    for (;;) {
        // The block of the previous share is handed to the cursor call for reuse, null on the
        // first pass. Ownership is taken back before got is tested, so the early returns free it
        // too.
        PZELKSHARE raw = share.release();
        const int got = ZELKShareDBCursorGet(db.get(), &raw);
        share.reset(raw);
        if (got != 0) {
            // The end of the table is the normal way out; other codes are failures.
            if (YLIBCErrorGetCode() == YLIB_ERR_DB_END)
                return added;
            YLOG_ERR("ZELKShareDBCursorGet() error. zelkerr=0x%04X", YLIBCErrorGetCode());
            return -1;
        }
        // One list serves all shares, so the previous share's entries are cleared before
        // splitting.
        YLIBCSzListClear(entries.get());
        const int split = ylib::WithBlockAddress(entries, [&](PYLIBSZLIST *pp) {
            return YLIBCStrSep(share->szWriteList, ",", pp);
        });
        if (split < 0) {
            YLOG_ERR("YLIBCStrSep failed");
            return -1;
        }
        for (int i = 0; i < entries->nItem; ++i) {
            const char *entry = entries->item[i];
            // An "@" marks a group: "@staff" is looked up as "staff", while a plain entry is
            // pushed as a user.
            if (entry[0] != '@') {
                const int r = PushDomainUserOnce(entry, ppList, ppSeen);
                if (r < 0)
                    return -1;
                added += r;
                continue;
            }
            const char *group = entry + 1;
            // The match is case-sensitive and may sit anywhere in the name, after the domain as in
            // "CORP\domain users".
            if (std::strstr(group, "\\domain users") != nullptr) {
                // Every domain user of the database is in: nothing further
                // can add one.
                YLIBCSzListClear(members.get());
                const int n = ylib::WithBlockAddress(
                    members, [](PYLIBSZLIST *pp) { return ZELKUserEnum(pp, ZELK_USER_TYPE_DOMAIN); });
                if (n < 0 || !pushAll(members.get()))
                    return -1;
                // Leaves the outer loop as well: the remaining shares are not read.
                return added;
            }
            if (DuserGroupMembers(group, members) < 0 || !pushAll(members.get()))
                return -1;
        }
    }
}

}  // namespace zelk::user

extern "C" int ZELKUserPushDomainUserUsed(PYLIBSZLIST *ppList)
{
    // The caller must bring an allocated list; none is created here.
    if (ppList == nullptr || *ppList == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // The hash lives for this call only, so nothing seen is remembered by the next.
    ylib::SzHashPtr seen(YLIBCSzHashAlloc(512));
    if (!seen) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    return ylib::WithBlockAddress(
        seen, [&](PYLIBSZHASH *pp) { return zelk::user::PushDomainUsersUsed(ppList, pp); });
}
