// Groups through the name service and the administrator tests of domain and
// LDAP users with their answer cache; extrausers stands in for the domain
// and the directory.
#include <gtest/gtest.h>

#include <ctime>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "accounts/internal/domain_admin.h"
#include "testing/support/compare/list_items.h"
#include "testing/support/fixtures/account_tests.h"
#include "testing/support/fixtures/accounts.h"
#include "testing/support/root/fixture.h"
#include "ylib_error.h"
#include "ylib_hash.h"
#include "ylib_list.h"
#include "zelk_group.h"
#include "zelk_ldap.h"

namespace {

using namespace ylib_testing;

// Checks group lookups through the name service, the administrator tests for LDAP and domain
// users, and the file that caches their answers. The lookup and administrator tests write account
// files or configuration first, then compare what the library returns and, for several failures,
// the error code it leaves. Hashes sit in an owner whose destructor frees them, so a failed ASSERT
// that returns early leaks none. The cache tests share the one file at ZELK_ADMIN_CACHE, so each
// starts by writing or unlinking it.
struct HashOwner {
    // The lookups take the address of this pointer, so the destructor frees whatever it holds
    // after the call.
    PYLIBSZHASH hash = YLIBCSzHashAlloc(512);
    ~HashOwner() { YLIBCSzHashFree(hash); }
};

TEST(NameServiceGroups, ByGidAndByNameWithTheirMembers)
{
    // 5000 members need more than the first 64 KiB of buffer.
    std::string big = "big@example.com:x:300020:";
    // Each member name is 23 characters, so with the commas the list alone comes to 119,999 bytes.
    for (int i = 0; i < 5000; ++i)
        big += (i ? "," : "") + std::string("member") + std::to_string(10000 + i) + "@example.com";
    useExtrausers(kRemotePasswd, "");
    useExtrausersGroups(std::string(kRemoteGroup) + big + "\n");

    char name[64] = {};
    char pw[8] = {};
    ListOwner members;
    ASSERT_EQ(ZELKGroupInfoGetgrgid(200010, name, sizeof name, pw, sizeof pw, &members.list), 1);
    EXPECT_STREQ(name, "CORP\\Domain Admins");
    EXPECT_STREQ(pw, "x");
    EXPECT_EQ(listItems(members.list), std::vector<std::string>{"CORP\\dora"});

    uint32_t gid = 0;
    ASSERT_EQ(ZELKGroupInfoGetgrnam("administrators@example.com", &gid, nullptr, 0, nullptr), 1);
    EXPECT_EQ(gid, 300010u);
    ASSERT_EQ(ZELKGroupInfoGetByName("CORP\\domain users", &gid, nullptr, 0, nullptr), 1);
    EXPECT_EQ(gid, 200000u);

    ListOwner many;
    ASSERT_EQ(ZELKGroupInfoGetgrnam("big@example.com", &gid, nullptr, 0, &many.list), 1);
    EXPECT_EQ(gid, 300020u);
    ASSERT_EQ(many.list->nItem, 5000);
    // Index 4999 is the last name written, 10000 + 4999, so this catches a list that is cut short
    // or out of order.
    EXPECT_STREQ(many.list->item[4999], "member14999@example.com");
    ASSERT_EQ(ZELKGroupInfoGetByGid(300020, name, sizeof name, nullptr, 0, nullptr), 1);
    EXPECT_STREQ(name, "big@example.com");

    // A missing group and a null name both return -1; only the error code tells them apart, so it
    // is read right after each call.
    EXPECT_EQ(ZELKGroupInfoGetgrnam("nosuch@example.com", &gid, nullptr, 0, nullptr), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x1800);
    EXPECT_EQ(ZELKGroupInfoGetgrgid(424242, name, sizeof name, nullptr, 0, nullptr), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x1800);
    EXPECT_EQ(ZELKGroupInfoGetgrnam(nullptr, &gid, nullptr, 0, nullptr), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
}

TEST(NameServiceGroups, AUserWithEightyGroupsGetsThemAll)
{
    std::string groups = kRemoteGroup;
    // Gives gids 300101 to 300179, each group with both users as members.
    for (int i = 1; i <= 79; ++i)
        groups += "g" + std::to_string(i) + "@example.com:x:" + std::to_string(300100 + i) +
                  ":max@example.com,lucy@example.com\n";
    useExtrausers(kRemotePasswd, "");
    useExtrausersGroups(groups);

    ListOwner names;
    // A last argument of 1 asks for names; the call for max further down passes 0 and gets gids as
    // text.
    ASSERT_EQ(ZELKGroupInfoGetList("lucy@example.com", &names.list, 1), 0);
    const auto got = listItems(names.list);
    ASSERT_EQ(got.size(), 80u);
    const std::set<std::string> unique(got.begin(), got.end());
    // The set drops repeats, so an equal size shows that no group was listed twice.
    EXPECT_EQ(unique.size(), 80u);
    EXPECT_TRUE(unique.count("people@example.com"));
    EXPECT_TRUE(unique.count("g79@example.com"));

    ListOwner gids;
    ASSERT_EQ(ZELKGroupInfoGetList("max@example.com", &gids.list, 0), 0);
    const auto ids = listItems(gids.list);
    EXPECT_EQ(ids.size(), 81u);  // also administrators@example.com
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).count("300010"), 1u);

    HashOwner byName;
    ASSERT_EQ(ZELKGroupInfoGetHash("lucy@example.com", &byName.hash, 0, 1), 0);
    EXPECT_EQ(byName.hash->nItem, 80);
    EXPECT_STREQ(YLIBCSzHashGetValue(byName.hash, "G7@EXAMPLE.COM"), "300107");
    HashOwner byGid;
    // With the flags swapped the gid is the key and the name the value.
    ASSERT_EQ(ZELKGroupInfoGetHash("lucy@example.com", &byGid.hash, 1, 0), 0);
    EXPECT_STREQ(YLIBCSzHashGetValue(byGid.hash, "300107"), "g7@example.com");
    HashOwner idsOnly;
    ASSERT_EQ(ZELKGroupInfoGetGidHash("lucy@example.com", &idsOnly.hash), 0);
    // In this hash the gid is both key and value.
    EXPECT_STREQ(YLIBCSzHashGetValue(idsOnly.hash, "300000"), "300000");

    ListOwner none;
    // An unknown user has a code of its own, not the 0x1800 of a missing group, and the caller's
    // list stays empty.
    EXPECT_EQ(ZELKGroupInfoGetList("ghost@example.com", &none.list, 1), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x1D00);
    EXPECT_EQ(none.list->nItem, 0);
    // The caller must bring an allocated list; the address of a null one is refused as a bad
    // parameter.
    PYLIBSZLIST nullList = nullptr;
    EXPECT_EQ(ZELKGroupInfoGetList("lucy@example.com", &nullList, 1), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
}

TEST(LdapAdministrators, TheDirectoryGroupIsNamedWithTheLoginSuffix)
{
    useExtrausers(kRemotePasswd, "");
    useExtrausersGroups(kRemoteGroup);
    writeFile(ZELK_NSLCD_CONF, "uri ldap://dir\nbase ou=people,dc=Example,dc=com\n");
    EXPECT_EQ(GROUPIIsLDAPAdmin("max@example.com"), 1);
    EXPECT_EQ(GROUPIIsLDAPAdmin("lucy@example.com"), 0);
    // A user who cannot be found is -1, distinct from the 0 of a known user who is no
    // administrator.
    EXPECT_EQ(GROUPIIsLDAPAdmin("ghost@example.com"), -1);
    // Another suffix names a group the directory does not have.
    writeFile(ZELK_NSLCD_CONF, "base dc=example,dc=com\nlogin_suffix corp.example\n");
    // login_suffix wins over the base, which alone would give example.com and the answer 1. The
    // absent group means "no", not a failure.
    EXPECT_EQ(GROUPIIsLDAPAdmin("max@example.com"), 0);
    ::unlink(ZELK_NSLCD_CONF);
    // Without the configuration the question cannot be answered, so the result is -1 and not 0.
    EXPECT_EQ(GROUPIIsLDAPAdmin("max@example.com"), -1);
}

TEST(DomainAdministrators, UsersListedDirectlyOrThroughAGroupInAnyCase)
{
    useExtrausers(kRemotePasswd, "");
    useExtrausersGroups(kRemoteGroup);
    ListOwner global;
    for (const char *item : {"global", "workgroup = CORP",
                             // The file service's list syntax: a group
                             // name holding a blank is quoted.
                             "admin users = CORP\\carl; \"@corp\\domain admins\"",
                             "admin users = CORP\\ignored"})
        YLIBCSzListPush(&global.list, item);
    ListOwner groups;
    ListOwner users;
    ASSERT_EQ(zelk::group::DomainAdminListsFromGlobal(global.list, &groups.list, &users.list), 0);
    // Only the first "admin users" line counts, so CORP\ignored is in neither list.
    EXPECT_EQ(listItems(users.list), std::vector<std::string>{"CORP\\carl"});
    // The leading @ sends an entry to the groups and is taken off; the spelling is otherwise kept.
    EXPECT_EQ(listItems(groups.list), std::vector<std::string>{"corp\\domain admins"});

    // carl is listed by name (in another case); dora only through the group.
    EXPECT_EQ(zelk::group::DomainAdminListed("corp\\CARL", users.list, groups.list), 1);
    EXPECT_EQ(zelk::group::DomainAdminListed("CORP\\dora", users.list, groups.list), 1);
    ListOwner noUsers;
    ListOwner otherGroups;
    YLIBCSzListPush(&otherGroups.list, "CORP\\Backup Operators");
    EXPECT_EQ(zelk::group::DomainAdminListed("CORP\\dora", noUsers.list, otherGroups.list), 0);
    // Nobody is listed by name here, so the user has to be looked up, and one who does not exist
    // gives -1.
    EXPECT_EQ(zelk::group::DomainAdminListed("CORP\\ghost", noUsers.list, groups.list), -1);

    // Without the key both lists stay empty.
    ListOwner bare;
    YLIBCSzListPush(&bare.list, "global");
    YLIBCSzListPush(&bare.list, "workgroup = CORP");
    ListOwner g2;
    ListOwner u2;
    ASSERT_EQ(zelk::group::DomainAdminListsFromGlobal(bare.list, &g2.list, &u2.list), 0);
    EXPECT_EQ(g2.list->nItem + u2.list->nItem, 0);
}

// "user=answer,time" lines.
void writeCache(const std::string &text, mode_t mode = 0600, uid_t owner = 0)
{
    writeFile(ZELK_ADMIN_CACHE, text, mode, owner);
}
std::string entry(const char *user, int answer, time_t at)
{
    // For example, entry("CORP\\dora", 0, 1000) gives the line CORP\dora=0,1000.
    return std::string(user) + "=" + std::to_string(answer) + "," + std::to_string(at) + "\n";
}

TEST(AdminCache, AnAnswerIsUsedForAnHourAndNotASecondLonger)
{
    // Retried when the clock turns a second between writing and reading.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const time_t now = time(nullptr);
        // An age of exactly 3600 seconds still counts and 3601 does not. The last line has an
        // answer but no time.
        writeCache(entry("CORP\\carl", 1, now - 3600) + entry("CORP\\dora", 0, now - 3600) +
                   entry("max@example.com", 1, now - 3601) + "CORP\\nocomma=1\n");
        // The answers are collected before any is checked, so that a round in which the clock
        // turned can be dropped: an entry 3600 seconds old would by then be 3601 old and rightly
        // refused.
        const int carl = GROUPIAdminCacheGet("CORP\\carl");
        const int dora = GROUPIAdminCacheGet("CORP\\dora");
        const int max = GROUPIAdminCacheGet("max@example.com");
        if (time(nullptr) != now)
            continue;
        EXPECT_EQ(carl, 1);
        EXPECT_EQ(dora, 0);
        EXPECT_EQ(max, -1);
        EXPECT_EQ(GROUPIAdminCacheGet("CORP\\nocomma"), -1);
        EXPECT_EQ(GROUPIAdminCacheGet("CORP\\absent"), -1);
        return;
    }
    FAIL() << "the clock never stood still for a second";
}

TEST(AdminCache, OnlyAPrivateFileOfRootsIsBelieved)
{
    const time_t now = time(nullptr);
    const std::string text = entry("CORP\\carl", 1, now);
    const struct {
        mode_t mode;
        uid_t owner;
        int answer;
    } cases[] = {{0600, 0, 1}, {0644, 0, 1}, {0600, 1000, -1}, {0620, 0, -1}, {0602, 0, -1}};
    // Reading by others (0644) does no harm to belief; another owner, or write permission for the
    // group (0620) or for others (0602), ends it.
    for (const auto &c : cases) {
        // The mode shows up in decimal: 0600 is printed as 384.
        SCOPED_TRACE(std::to_string(c.owner) + " " + std::to_string(c.mode));
        ::unlink(ZELK_ADMIN_CACHE);
        writeCache(text, c.mode, c.owner);
        EXPECT_EQ(GROUPIAdminCacheGet("CORP\\carl"), c.answer);
        // Nothing is written into a file that is not believed: the answer
        // goes into a private cache of root's that takes its place.
        GROUPIAdminCacheSet("CORP\\dora", 1);
        // This is the file's text and hides the time of the same name outside the loop.
        const std::string now = readFile(ZELK_ADMIN_CACHE);
        EXPECT_NE(now.find("dora"), std::string::npos);
        // Carl's earlier answer survives the store only where the old file was believed.
        EXPECT_EQ(now.find("carl") != std::string::npos, c.answer == 1);
        struct stat st {};
        ASSERT_EQ(::lstat(ZELK_ADMIN_CACHE, &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
        // Holds for the believed 0644 file too: storing an answer brings it to 0600.
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    ::unlink(ZELK_ADMIN_CACHE);
    // symlink fails if the path exists, hence the unlink just before.
    ASSERT_EQ(::symlink("/etc/passwd", ZELK_ADMIN_CACHE), 0);
    EXPECT_EQ(GROUPIAdminCacheGet("root"), -1);
}

TEST(AdminCache, AnswersAreStoredPrivatelyAndNamesThatBreakLinesNever)
{
    ::unlink(ZELK_ADMIN_CACHE);
    const time_t before = time(nullptr);
    GROUPIAdminCacheSet("CORP\\carl", 1);
    GROUPIAdminCacheSet("max@example.com", 0);
    GROUPIAdminCacheSet("CORP\\carl", 0);
    const time_t after = time(nullptr);
    struct stat st {};
    ASSERT_EQ(::lstat(ZELK_ADMIN_CACHE, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(GROUPIAdminCacheGet("CORP\\carl"), 0);
    EXPECT_EQ(GROUPIAdminCacheGet("max@example.com"), 0);
    const std::string text = readFile(ZELK_ADMIN_CACHE);
    // The second answer for carl must have replaced the first.
    const size_t at = text.find("CORP\\carl=0,");
    ASSERT_NE(at, std::string::npos) << text;
    // The text searched for is 12 characters long, so the number starts at + 12; stoll stops at
    // the line's end.
    const long long stamp = std::stoll(text.substr(at + 12));
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);

    // An equals sign would end the name early, a line break would split the entry, and a leading #
    // or ; could pass for a comment.
    for (const char *name : {"a=b@example.com", "CORP\\x\ny", "CORP\\x\rz", "#CORP\\c",
                             ";CORP\\c", ""}) {
        SCOPED_TRACE(name);
        GROUPIAdminCacheSet(name, 1);
        EXPECT_EQ(GROUPIAdminCacheGet(name), -1);
        // Equality of the whole text also shows that the entries already there kept their times.
        EXPECT_EQ(readFile(ZELK_ADMIN_CACHE), text);
    }
    // Only answers are stored.
    GROUPIAdminCacheSet("CORP\\dora", -1);
    // Neither -1, the result for "not known", nor any number besides 0 and 1 may reach the file.
    GROUPIAdminCacheSet("CORP\\dora", 2);
    EXPECT_EQ(readFile(ZELK_ADMIN_CACHE), text);
}

}  // namespace
