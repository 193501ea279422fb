/*
 * Adds, renames or removes one user in the member list of the "smmsp" group and stores the whole
 * group again. The current members are read first, edited as strings in memory, and handed to
 * ZELKGroupAlloc2 and ZELKGroupSet as a new record. A group that does not exist yet is not an
 * error: it gets a starting list and is created by the same call.
 */
#include <optional>
#include <string>
#include <strings.h>
#include <vector>

#include "accounts/internal/group_db_internal.h"
#include "core/internal/log.h"
#include "core/internal/owned_containers.h"
#include "zelk_group.h"

namespace {

// The members "smmsp" has now; a group that is missing starts with its own
// user. nullopt with the error state set.
std::optional<std::vector<std::string>> smmsp_members(bool *pMissing)
{
    ylib::SzListPtr list(YLIBCSzListAlloc(512));
    if (!list) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return std::nullopt;
    }
    *pMissing = false;
    // The list is passed by address through the owner, so the callee works on the pointer the
    // owner holds and whatever is there afterwards is still released.
    if (ylib::WithBlockAddress(list, [](YLIBSZLIST **pp) {
            return ZELKGroupListMember(ZELK_SMMSP_GROUP, pp);
        }) != 0) {
        // Only "not found" counts as a missing group; with any other failure an assumed list would
        // overwrite the real members.
        if (YLIBCErrorGetCode() != ZELK_ERR_GROUP_NOT_FOUND) {
            YLOG_ERR("ZELKGroupListMember [%s] failed. zelkerr=0x%04X", ZELK_SMMSP_GROUP,
                     YLIBCErrorGetCode());
            return std::nullopt;
        }
        *pMissing = true;
        return std::vector<std::string>{ZELK_SMMSP_GROUP};
    }
    std::vector<std::string> members;
    for (int i = 0; i < list->nItem; ++i)
        members.emplace_back(list->item[i]);
    return members;
}

}  // namespace

extern "C" int ZELKSmmspGroupSet(const char *szOldUser, const char *szNewUser, int operation)
{
    // Which names must be given depends on the operation: add needs the new one, remove the old
    // one, rename both. An unknown operation matches none of the three and is refused, so the code
    // below may use the names unchecked.
    const bool argsGood = (operation == ZELK_SMMSP_ADD && szNewUser != nullptr) ||
                          (operation == ZELK_SMMSP_RENAME && szOldUser != nullptr &&
                           szNewUser != nullptr) ||
                          (operation == ZELK_SMMSP_REMOVE && szOldUser != nullptr);
    if (!argsGood) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    bool missing = false;
    auto members = smmsp_members(&missing);
    if (!members)
        return -1;
    if (operation != ZELK_SMMSP_ADD) {
        // Walks backwards so that erasing is harmless to the iterator: with {a, old, b}, erasing
        // "old" yields the position of b, and the next step back lands on a. Each entry that
        // matches without regard to case is changed, not just the first; when none matches, the
        // list is stored as it was.
        for (auto it = members->end(); it != members->begin();) {
            --it;
            if (strcasecmp(it->c_str(), szOldUser) != 0)
                continue;
            if (operation == ZELK_SMMSP_RENAME)
                *it = szNewUser;
            else
                it = members->erase(it);
        }
    } else {
        members->emplace_back(szNewUser);
    }
    // These pointers borrow the strings in members, which must stay unchanged until
    // ZELKGroupAlloc2 has returned; the null entry ends the array.
    std::vector<const char *> memberPtrs;
    for (const auto &m : *members)
        memberPtrs.push_back(m.c_str());
    memberPtrs.push_back(nullptr);
    PZELKGROUP raw = nullptr;
    if (ZELKGroupAlloc2(&raw, ZELK_SMMSP_GROUP, ZELK_SMMSP_GROUP_GID, memberPtrs.data()) != 0)
        return -1;
    const zelk::group::GroupRecordPtr group(raw);
    // A missing group is created: changing it under its own name would
    // only fail with 0x1800.
    if (ZELKGroupSet(missing ? nullptr : ZELK_SMMSP_GROUP, group.get()) != 0) {
        YLOG_ERR("ZELKGroupSet [%s] failed. zelkerr=0x%04X", ZELK_SMMSP_GROUP,
                 YLIBCErrorGetCode());
        return -1;
    }
    return 0;
}
