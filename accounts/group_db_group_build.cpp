/*
 * Fills the name and gid tables from the group file. Each line is split at its colons, the name
 * becomes an upper-case key, and the member list is cut down to users found in the user database
 * before PutNameAndId stores both records. The user database is opened once for the whole pass,
 * and the build fails without it. Short lines are skipped, while a bad gid or name is an error.
 */
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/internal/group_db_internal.h"
#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "zelk_group.h"
#include "zelk_user.h"

namespace {

// Lets unique_ptr close the user database on each way out of the build.
struct UserDbCloser {
    void operator()(ZELKUSERDB *db) const { ZELKUserDBClose(db); }
};

// The member field reduced to the users that exist, comma-joined. Entries
// naming a group ("@...") are no members of a local group: they are left
// out with a log line instead of failing the build.
bool valid_group_members(std::string_view field, PZELKUSERDB users, std::string &out)
{
    // The names are views into field, so the line behind it must stay unchanged until the list has
    // been checked.
    std::vector<std::string_view> names;
    for (const std::string_view item : zelk::user::SplitAt(field, ',')) {
        if (!item.empty() && item[0] == '@')
            YLOG_ERR("%s: member [%.*s] is a group, skipped.", ZELK_GROUP_FILE,
                     static_cast<int>(item.size()), item.data());
        else if (!item.empty())
            names.push_back(item);
    }
    char *buf = nullptr;
    size_t cb = 0;
    const int r = zelk::user::ValidUserListOf(names, &buf, &cb, nullptr, users);
    if (r == 0)
        out.assign(buf);
    // Freed before the result is tested, so success and failure both release the buffer; the text
    // has been copied to out by then.
    std::free(buf);
    if (r != 0) {
        YLOG_ERR("ZELKUserGetValidUserList2() failed! zelkerr=0x%04X", YLIBCErrorGetCode());
        return false;
    }
    return true;
}

}  // namespace

extern "C" int GroupDBGroupBuild(PYLIBBDB pName, PYLIBBDB pGid)
{
    namespace zu = zelk::user;
    if (pName == nullptr || pGid == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const std::unique_ptr<ZELKUSERDB, UserDbCloser> users(ZELKUserDBOpen());
    if (!users) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    return zu::ForEachSourceLine(ZELK_GROUP_FILE, [&](const std::string &line) {
        const auto f = zu::SplitColon(line);
        // This also passes over the index line that the dump writes first, "#$tag$number$", which
        // has no colon-separated fields.
        if (f.size() < 4)
            return 0;
        uint32_t gid = 0;
        if (!zu::ParseAccountId(f[2], &gid))
            return -1;
        const auto key = zu::UpperKey(std::string(f[0]).c_str(), zelk::group::kGroupKeyMax);
        if (!key)
            return -1;
        // The members are everything after the third ":".
        const size_t membersAt = f[0].size() + f[1].size() + f[2].size() + 3;
        std::string members;
        if (!valid_group_members(std::string_view(line).substr(membersAt), users.get(), members))
            return -1;
        return zu::PutNameAndId(pName, pGid, *key, line.substr(0, membersAt) + members, gid);
    });
}
