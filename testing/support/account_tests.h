// Small things the account module's tests share: owners of the records the
// library hands out (users, groups, the user database, string lists), the
// day number of the shadow file, a file's inode and a text's lines. One
// definition each, so that test sources compiled in one unit never hold two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

#include <gtest/gtest.h>

#include "ylib_list.h"
#include "zelk_group.h"
#include "zelk_user.h"

namespace ylib_testing::accounts {

struct UserFree {
    void operator()(ZELKUSER *u) const { ZELKUserFree(u); }
};
using User = std::unique_ptr<ZELKUSER, UserFree>;

struct UserDbClose {
    void operator()(ZELKUSERDB *db) const { ZELKUserDBClose(db); }
};
using UserDb = std::unique_ptr<ZELKUSERDB, UserDbClose>;

struct GroupFree {
    void operator()(ZELKGROUP *g) const { ZELKGroupFree(g); }
};
using Group = std::unique_ptr<ZELKGROUP, GroupFree>;

// A new group record of these members.
inline Group makeGroup(const char *name, uint32_t gid, std::vector<const char *> members)
{
    members.push_back(nullptr);
    PZELKGROUP g = nullptr;
    EXPECT_EQ(ZELKGroupAlloc2(&g, name, gid, members.data()), 0);
    return Group(g);
}

// Holds the group a look-up hands back through its out parameter.
struct GroupOwner {
    PZELKGROUP group = nullptr;
    GroupOwner() = default;
    GroupOwner(const GroupOwner &) = delete;
    GroupOwner &operator=(const GroupOwner &) = delete;
    ~GroupOwner() { ZELKGroupFree(group); }
};

// The lines of an account file's text, without their ends.
inline std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t nl = text.find('\n', at);
        out.push_back(text.substr(at, nl - at));
        at = nl == std::string::npos ? text.size() : nl + 1;
    }
    return out;
}

// A string list a look-up fills (and may grow).
struct ListOwner {
    PYLIBSZLIST list = YLIBCSzListAlloc(512);
    ListOwner() = default;
    ListOwner(const ListOwner &) = delete;
    ListOwner &operator=(const ListOwner &) = delete;
    ~ListOwner() { YLIBCSzListFree(list); }
};

// Today as the shadow file counts days (since 1970-01-01).
inline std::string today() { return std::to_string(time(nullptr) / 86400); }

// The inode of the path; 0 when it is missing.
inline ino_t inodeOf(const char *path)
{
    struct stat st {};
    return stat(path, &st) == 0 ? st.st_ino : 0;
}

}  // namespace ylib_testing::accounts
