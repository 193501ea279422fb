#include <string>
#include <vector>

#include "accounts/internal/group_db_internal.h"
#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "core/internal/owned_containers.h"
#include "zelk_group.h"
#include "zelk_user.h"

namespace {

struct GroupDbCloser {
    void operator()(ZELKGROUPDB *p) const { ZELKGroupDBClose(p); }
};

// The group's members into members, the renamed users replaced: 1 when one
// was, 0 when none, -1 on a failure (logged).
int renamed_members(const ZELKGROUP &group, const YLIBSZHASH *pMap,
                    std::vector<std::string> &members)
{
    namespace zu = zelk::user;
    bool changed = false;
    for (char **m = group.ppszMember; m != nullptr && *m != nullptr; ++m) {
        members.emplace_back(*m);
        if (**m == '\0')
            continue;
        const auto upper = zu::UpperKey(*m, 493);
        if (!upper) {
            YLOG_ERR("YLIBCUnicodeUTF8StrUpper failed, str=%s", *m);
            return -1;
        }
        if (const char *renamed = YLIBCSzHashGetValue(pMap, upper->c_str())) {
            members.back() = renamed;
            changed = true;
        }
    }
    return changed ? 1 : 0;
}

}  // namespace

extern "C" int ZELKUserModifyGroup(const YLIBSZHASH *pMap)
{
    namespace zu = zelk::user;
    if (pMap == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ylib::SzHashPtr seen(YLIBCSzHashAlloc(512));
    if (!seen) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    std::unique_ptr<ZELKGROUPDB, GroupDbCloser> db(ZELKGroupDBOpen());
    if (!db) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    PZELKGROUP cursorGroup = nullptr;
    bool stored = false;
    int result = 0;
    // System groups are walked too: a member list that kept the old name
    // would hand its rights to the next user created under that name.
    for (;;) {
        if (ZELKGroupDBGetByCursor(db.get(), &cursorGroup,
                                   ZELK_USER_TYPE_LOCAL | ZELK_USER_TYPE_DOMAIN | ZELK_USER_TYPE_LDAP,
                                   1) != 0) {
            if (YLIBCErrorGetCode() != YLIB_ERR_DB_END) {
                YLOG_ERR("ZELKGroupDBGetByCursor() error. zelkerr=0x%04X", YLIBCErrorGetCode());
                result = -1;
            }
            break;
        }
        const auto key = zu::UpperKey(cursorGroup->szName, 492);
        if (!key) {
            YLOG_ERR("YLIBCUnicodeUTF8StrUpper [%s] failed", cursorGroup->szName);
            result = -1;
            break;
        }
        // A store moves the table's cursor: a group may come round again.
        if (YLIBCSzHashGetValue(seen.get(), key->c_str()) != nullptr)
            continue;
        if (ylib::WithBlockAddress(seen, [&key](PYLIBSZHASH *pp) {
                return YLIBCSzHashSetValue(pp, key->c_str(), "1");
            }) < 0) {
            YLOG_ERR("HashSetValue failed.");
            result = -1;
            break;
        }
        std::vector<std::string> members;
        const int changed = renamed_members(*cursorGroup, pMap, members);
        if (changed < 0) {
            result = -1;
            break;
        }
        if (changed == 0)
            continue;
        std::vector<const char *> ptrs;
        for (const auto &m : members)
            ptrs.push_back(m.c_str());
        ptrs.push_back(nullptr);
        PZELKGROUP raw = nullptr;
        if (ZELKGroupAlloc2(&raw, cursorGroup->szName, cursorGroup->gid, ptrs.data()) != 0) {
            result = -1;
            break;
        }
        zelk::group::GroupRecordPtr renamed(raw);
        // Only the member list changes, so it is stored as that alone: a
        // change through ZELKGroupDBSet refuses "users" and would treat the
        // other system groups apart.
        if (zelk::group::StoreGroupMembers(db.get(), *key, renamed.get()) != 0) {
            YLOG_ERR("ZELKGroupDBSet %s failed. zelkerr=0x%04X", cursorGroup->szName,
                     YLIBCErrorGetCode());
            result = -1;
            break;
        }
        stored = true;
    }
    ZELKGroupFree(cursorGroup);
    if (result == 0 && stored && ZELKGroupDBDump(db.get()) != 0) {
        YLOG_ERR("ZELKGroupDBDump failed. zelkerr=0x%04X", YLIBCErrorGetCode());
        result = -1;
    }
    if (ZELKGroupDBClose(db.release()) != 0)
        result = -1;
    return result;
}
