// Group look-ups, enumeration and members, and the administrator tests that
// rest on them: local groups from the group database, domain and LDAP groups
// and users from the name service (extrausers stands in), domain
// administrators from the global section of the share database.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "testing/support/compare/list_items.h"
#include "testing/support/fixtures/account_tests.h"
#include "testing/support/fixtures/accounts.h"
#include "testing/support/fixtures/shares.h"
#include "testing/support/root/fixture.h"
#include "ylib_error.h"
#include "ylib_list.h"
#include "zelk_group.h"
#include "zelk_user.h"

namespace {

using namespace ylib_testing;

// Works on its own copy, so the caller's list keeps its order; used where the order of an answer
// does not matter.
std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// alice and bob are local users; bob's account ran out on day 1.
void writeLookupAccounts(const std::string &groups)
{
    auto files = baseAccountFiles();
    files.passwd += "alice:x:1026:100:Alice:/var/services/homes/alice:/bin/sh\n"
                    "bob:x:1027:100:Bob:/var/services/homes/bob:/bin/sh\n";
    // The eighth shadow field is the expiry day counted from 1 January 1970. Bob's 1 is long past,
    // while alice's is empty and sets no limit.
    files.shadow += "alice:!:20000:0:99999:7:::\nbob:!:20000:0:99999:7::1:\n";
    writeAccountFiles(files);
    writeFile("/etc/group", "#$_@GID__INDEX@_$70000$\n" + groups, 0644);
    writeFile("/etc/group_desc", "", 0644);
}

// The spellings are mixed on purpose-relevant points: "Staff" must come back as written when asked
// for as "STAFF", and "Alice" in administrators must match the user alice.
const char kLocalGroups[] = "root:x:0:\n"
                            "users:x:100:admin\n"
                            "administrators:x:101:admin,Alice,bob,ghost\n"
                            "printers:x:102:\n"
                            "Staff:x:65536:alice,@sales,ghost,nobody,bob\n"
                            "sales:x:70001:bob\n";

TEST(GroupLookup, LocalNamesReadTheDatabaseAndRemoteNamesTheNameService)
{
    writeLookupAccounts(kLocalGroups);
    useExtrausers(kRemotePasswd, "");
    useExtrausersGroups(kRemoteGroup);

    GroupOwner staff;
    ASSERT_EQ(ZELKGroupGet("STAFF", &staff.group), 0) << std::hex << YLIBCErrorGetCode();
    EXPECT_STREQ(staff.group->szName, "Staff");
    EXPECT_EQ(staff.group->gid, 65536u);

    const struct {
        const char *name;
        int result;
        uint32_t gid;
        int code;
    } cases[] = {
        {"administrators", 0, 101, 0},
        {"Sales", 0, 70001, 0},
        {"CORP\\Domain Admins", 0, 200010, 0},
        {"CORP\\domain users", 0, 200000, 0},
        {"administrators@example.com", 0, 300010, 0},
        {"nosuch", -1, 0, 0x1800},
        {"CORP\\nosuch", -1, 0, 0x1800},
        {"nosuch@example.com", -1, 0, 0x1800},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t gid = 0;
        ASSERT_EQ(ZELKGroupGetGID(c.name, &gid), c.result);
        if (c.result == 0)
            EXPECT_EQ(gid, c.gid);
        else
            EXPECT_EQ(YLIBCErrorGetCode(), c.code);
    }

    // The database never answers for a remote name, nor the name service
    // for a local one.
    GroupOwner none;
    // A local-only look-up of a remote name must fail and leave the output pointer null, though
    // the name service does know the group, as the next look-up shows.
    EXPECT_EQ(ZELKGroupGetLocal("CORP\\Domain Admins", &none.group), -1);
    EXPECT_EQ(none.group, nullptr);
    GroupOwner remote;
    ASSERT_EQ(ZELKGroupGetFromNss("CORP\\Domain Admins", &remote.group), 0);
    // The member array ends with a null pointer, so the first entry is tested before it is read as
    // a string.
    ASSERT_NE(remote.group->ppszMember[0], nullptr);
    EXPECT_STREQ(remote.group->ppszMember[0], "CORP\\dora");
    EXPECT_EQ(remote.group->ppszMember[1], nullptr);

    uint32_t gid = 0;
    EXPECT_EQ(ZELKGroupGetGID(nullptr, &gid), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
    EXPECT_EQ(ZELKGroupGet("staff", nullptr), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
}

TEST(GroupLookup, UsersInAnyCaseHoldsEveryLocalUserOthersTheirValidMembers)
{
    writeLookupAccounts(kLocalGroups);
    ListOwner everyone;
    // The enumeration of users serves as the reference. Requiring a count above 0 and alice among
    // the names keeps two empty lists from passing as equal.
    ASSERT_GT(ZELKUserEnum(&everyone.list, ZELK_USER_TYPE_LOCAL), 0);
    const auto locals = sorted(listItems(everyone.list));
    ASSERT_NE(std::find(locals.begin(), locals.end(), "alice"), locals.end());

    for (const char *name : {"users", "USERS", "Users"}) {
        SCOPED_TRACE(name);
        ListOwner members;
        // The file lists only admin under users, so the full answer cannot come from the member
        // field.
        ASSERT_EQ(ZELKGroupListMember(name, &members.list), 0);
        EXPECT_EQ(sorted(listItems(members.list)), locals);
    }
    // Not a user (ghost), "nobody" and the group entry are left out.
    ListOwner staff;
    ASSERT_EQ(ZELKGroupListMember("staff", &staff.list), 0);
    // Compared unsorted: members keep the order of the file. Bob's expired account does not remove
    // him from the group.
    EXPECT_EQ(listItems(staff.list), (std::vector<std::string>{"alice", "bob"}));
    ListOwner printers;
    ASSERT_EQ(ZELKGroupListMember("printers", &printers.list), 0);
    // A group without members succeeds with an empty list, whereas an unknown group fails.
    EXPECT_EQ(printers.list->nItem, 0);
    ListOwner missing;
    EXPECT_EQ(ZELKGroupListMember("nosuch", &missing.list), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x1800);
}

TEST(GroupLookup, EnumerationHidesSystemGroupsButUsersAdministratorsAndGid102)
{
    // ADMINISTRATORS2 with gid 103 must stay hidden: a name that merely begins like a shown one is
    // not enough.
    writeLookupAccounts(kLocalGroups + std::string("ADMINISTRATORS2:x:103:\n"));
    ListOwner names;
    YLIBCSzListPush(&names.list, "kept");
    // The result counts only the names added, 5, while the list then holds 6, because the
    // enumeration appends to what the caller already had.
    ASSERT_EQ(ZELKGroupEnum(&names.list, ZELK_USER_TYPE_LOCAL), 5) << std::hex
                                                                   << YLIBCErrorGetCode();
    EXPECT_EQ(sorted(listItems(names.list)),
              (std::vector<std::string>{"Staff", "administrators", "kept", "printers", "sales",
                                        "users"}));
    ListOwner ldap;
    // A type without groups is a success with count 0; a type the enumeration does not accept is
    // an error.
    EXPECT_EQ(ZELKGroupEnum(&ldap.list, ZELK_USER_TYPE_LDAP), 0);
    EXPECT_EQ(ZELKGroupEnum(&ldap.list, ZELK_USER_TYPE_SHARED_DOMAIN), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
}

TEST(LocalAdministrators, MembersOfGid101AndAdminAlways)
{
    writeLookupAccounts(kLocalGroups);
    const struct {
        const char *user;
        int answer;
    } cases[] = {{"ADMIN", 1}, {"admin", 1}, {"alice", 1}, {"ALICE", 1},
                 {"bob", 1},   {"carol", 0}, {"ghost", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.user);
        EXPECT_EQ(GROUPIIsLocalAdmin(c.user), c.answer);
        EXPECT_EQ(BlZELKGroupIsAdminGroupMember(c.user, 0), c.answer);
    }
    // admin and alice; bob's account has expired, ghost is no user.
    EXPECT_EQ(ZELKGroupTotalValidLocalAdmin(), 2);
    // Local answers are never cached.
    EXPECT_NE(::access(ZELK_ADMIN_CACHE, F_OK), 0);
}

TEST(LocalAdministrators, AnotherGidMakesNobodyButAdminAnAdministrator)
{
    // alice is listed under the right name, but the group has gid 100 instead of 101, so her
    // membership does not count.
    writeLookupAccounts("users:x:100:admin\nadministrators:x:100:admin,alice\n");
    EXPECT_EQ(GROUPIIsLocalAdmin("alice"), 0);
    EXPECT_EQ(GROUPIIsLocalAdmin("ADMIN"), 1);
    // Clears the code first, so that the one read afterwards must come from the count and not from
    // an earlier call.
    YLIBCErrorSetCode(0);
    // The count is 0 although admin still passes the single test: admin's standing does not depend
    // on the group, but the count does.
    EXPECT_EQ(ZELKGroupTotalValidLocalAdmin(), 0);
    EXPECT_EQ(YLIBCErrorGetCode(), 0xB700);

    // Without the group too, admin stays one.
    writeLookupAccounts("users:x:100:admin\n");
    // The rewrite may fall in the same second as the write before it, so the time is moved to make
    // the change visible to the next open.
    ylib_testing::shiftMtime("/etc/group", 10);
    EXPECT_EQ(GROUPIIsLocalAdmin("ADMIN"), 1);
    EXPECT_EQ(GROUPIIsLocalAdmin("alice"), 0);
    EXPECT_EQ(ZELKGroupTotalValidLocalAdmin(), 0);
}

// Builds one cache line of the form user=answer,time, with the time in seconds.
std::string cacheEntry(const char *user, int answer, time_t at)
{
    return std::string(user) + "=" + std::to_string(answer) + "," + std::to_string(at) + "\n";
}

TEST(DomainAdministrators, ListedByNameOrThroughAGroupAndCachedUnlessAskedAfresh)
{
    ylib_testing::writeShareAccounts({"alice"}, {{"users", {}}});
    ylib_testing::writeSmbConf("[global]\n"
                         "\tworkgroup=CORP\n"
                         "\tadmin users = CORP\\carl ,\"@corp\\DOMAIN ADMINS\"\n");
    useExtrausers(kRemotePasswd + std::string("CORP\\erin:x:200003:200000:Erin:/:/bin/sh\n"),
                  "");
    useExtrausersGroups(kRemoteGroup);

    ListOwner groups;
    ListOwner users;
    // This item must vanish: the call replaces the contents of the lists, unlike ZELKGroupEnum,
    // which appends.
    YLIBCSzListPush(&users.list, "stale");
    ASSERT_EQ(ZELKGroupDomainAdminListGet(&groups.list, &users.list), 0)
        << std::hex << YLIBCErrorGetCode();
    EXPECT_EQ(listItems(users.list), std::vector<std::string>{"CORP\\carl"});
    EXPECT_EQ(listItems(groups.list), std::vector<std::string>{"corp\\DOMAIN ADMINS"});

    // carl by name in another case, dora through her group, erin not at all.
    EXPECT_EQ(BlZELKGroupIsAdminGroupMember("corp\\CARL", 0), 1);
    EXPECT_EQ(BlZELKGroupIsAdminGroupMember("CORP\\dora", 0), 1);
    EXPECT_EQ(BlZELKGroupIsAdmin("CORP\\erin"), 0);
    // A failed test is not cached.
    EXPECT_EQ(BlZELKGroupIsAdmin("CORP\\ghost"), -1);
    const std::string cache = readFile(ZELK_ADMIN_CACHE);
    // The entry is kept under the name exactly as the caller spelled it, not as the configuration
    // or the name service has it.
    EXPECT_NE(cache.find("corp\\CARL=1,"), std::string::npos) << cache;
    EXPECT_NE(cache.find("CORP\\dora=1,"), std::string::npos) << cache;
    EXPECT_NE(cache.find("CORP\\erin=0,"), std::string::npos) << cache;
    EXPECT_EQ(cache.find("ghost"), std::string::npos) << cache;

    // A cached answer stands until asked afresh, which refreshes it.
    writeFile(ZELK_ADMIN_CACHE, cacheEntry("CORP\\dora", 0, time(nullptr)), 0600);
    EXPECT_EQ(BlZELKGroupIsAdmin("CORP\\dora"), 0);
    EXPECT_EQ(BlZELKGroupIsAdminGroupMember("CORP\\dora", 0), 0);
    // A second argument of 1 skips the cached 0, asks again and stores the result, which is why
    // the two plain calls after it now return 1.
    EXPECT_EQ(BlZELKGroupIsAdminGroupMember("CORP\\dora", 1), 1);
    EXPECT_EQ(GROUPIAdminCacheGet("CORP\\dora"), 1);
    EXPECT_EQ(BlZELKGroupIsAdmin("CORP\\dora"), 1);

    // The domain query refuses a local name as a bad argument and does not answer 0.
    EXPECT_EQ(GROUPIIsAdminQuery("alice"), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
    PYLIBSZLIST nullList = nullptr;
    EXPECT_EQ(ZELKGroupDomainAdminListGet(&groups.list, &nullList), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
}

TEST(DomainAdministrators, NoAdminUsersKeyListsNobody)
{
    ylib_testing::writeShareAccounts({"alice"}, {{"users", {}}});
    ylib_testing::writeSmbConf("[global]\n\tworkgroup=CORP\n");
    useExtrausers(kRemotePasswd, "");
    useExtrausersGroups(kRemoteGroup);
    ListOwner groups;
    ListOwner users;
    ASSERT_EQ(ZELKGroupDomainAdminListGet(&groups.list, &users.list), 0);
    // Both lists are read here, so they must exist even when there is nothing to put in them.
    EXPECT_EQ(groups.list->nItem + users.list->nItem, 0);
    // Asked afresh, so an answer cached earlier cannot decide; carl is an administrator only
    // through the key that is absent here.
    EXPECT_EQ(BlZELKGroupIsAdminGroupMember("CORP\\carl", 1), 0);
}

}  // namespace
