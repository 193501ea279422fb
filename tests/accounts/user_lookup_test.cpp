// Users by name and uid (local ones from the user database, remote ones
// from the name service), the enumerations with their listing rule, and the
// "pw" lock around every read.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "testing/support/compare/list_items.h"
#include "testing/support/fixtures/account_tests.h"
#include "testing/support/fixtures/accounts.h"
#include "testing/support/fixtures/shares.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/lock_holder.h"
#include "testing/support/standins/standin.h"
#include "testing/support/standins/standin_devices.h"
#include "ylib_error.h"
#include "ylib_hash.h"
#include "ylib_list.h"
#include "ylib_lock.h"
#include "zelk_share.h"
#include "zelk_user.h"

namespace {

using namespace ylib_testing;

// Local users of uids 0, 1000, 1022, 1024, 1025, 1026 and all ones, and two
// domain users listed in the database.
void enumerationFixture(const std::string &settings)
{
    // The base files already hold admin (1024) and guest (1025), which the expected lists below
    // count on; only the users that exercise the listing rule are added here.
    AccountFiles f = baseAccountFiles();
    // The uids sit around the edges of the listing rule: daemon at 1000 is missing from every
    // expected list, while svc at 1022 is in them. The -1 of ghost reads back as the unsigned
    // 4294967295.
    f.passwd += "daemon:x:1000:100::/tmp:/bin/sh\n"
                "svc:x:1022:101::/tmp:/bin/sh\n"
                "carol:x:1026:100:Carol:/share/homes/carol:/bin/sh\n"
                "ghost:x:-1:100::/tmp:/bin/sh\n";
    // Each passwd line added above gets a shadow line of the same name, so that the two files stay
    // in step.
    f.shadow += "daemon:!:20000:0:99999:7:::\n"
                "svc:!:20000:0:99999:7:::\n"
                "carol:!:20000:0:99999:7:::\n"
                "ghost:!:20000:0:99999:7:::\n";
    writeAccountFiles(f);
    writeFile("/etc.defaults/zelkinfo.conf", settings);
    writeFile("/usr/zelk/etc/smb.conf", "[global]\nsecurity = domain\nworkgroup = CORP\n");
    writeFile("/etc/zelkinfo.conf", std::string(kSystemSettings) + "runsamba=yes\n");
    // One domain user a line, as name and number. These are the users that the domain mask finds
    // without asking the name service.
    writeFile("/usr/zelk/etc/private/domain_user", "CORP\\carl:1\nCORP\\dora:2\n");
}

// Runs one enumeration on a list that already has an entry and returns the whole list, with the
// call's result in count. The list goes in by address, so it is read and freed through the pointer
// as the call leaves it.
std::vector<std::string> enumerate(int mask, int *count)
{
    PYLIBSZLIST list = YLIBCSzListAlloc(512);
    // An entry from before the call shows that the enumeration adds to the list and neither clears
    // it nor sorts it into the new names.
    YLIBCSzListPush(&list, "kept");
    *count = ZELKUserEnum(&list, mask);
    auto out = listItems(list);
    YLIBCSzListFree(list);
    return out;
}

TEST(UserEnumeration, TheListingRuleWithGuestSupportOnAndOff)
{
    const struct {
        const char *settings;
        std::vector<std::string> local;
        // The limit less the users listed: 2048 - 5 = 2043 with guest, and 2048 - 4 = 2044
        // without. Guest thus uses up an account only while guest support is on.
        int available;
    } cases[] = {
        {"maxaccounts=2048\n", {"admin", "carol", "ghost", "guest", "svc"}, 2043},
        {"guestsupport=no\nmaxaccounts=2048\n", {"admin", "carol", "ghost", "svc"}, 2044},
        // No limit written: no account may be added.
        {"guestsupport=yes\n", {"admin", "carol", "ghost", "guest", "svc"}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.settings);
        enumerationFixture(c.settings);
        // Guest support is read once per process.
        const int status = inChild([&] {
            int n = 0;
            // The expected list is the entry put in beforehand, then the local users in name
            // order.
            std::vector<std::string> expect{"kept"};
            expect.insert(expect.end(), c.local.begin(), c.local.end());
            EXPECT_EQ(enumerate(ZELK_USER_TYPE_LOCAL, &n), expect);
            EXPECT_EQ(n, static_cast<int>(c.local.size()));
            // The total, the enumeration and the record list must agree on one count, so a user
            // hidden from one of them is hidden from all three.
            EXPECT_EQ(ZELKUserTotalNum(ZELK_USER_TYPE_LOCAL), n);
            EXPECT_EQ(ZELKUserGetAvailableNum(), c.available);

            PZELKLOCALUSERINFO head = nullptr;
            EXPECT_EQ(ZELKLocalUserInfoEnum(&head), n);
            std::vector<std::string> seen;
            for (PZELKLOCALUSERINFO p = head; p != nullptr; p = p->pNext) {
                // The uid is printed as unsigned, which is why ghost is expected as 4294967295 and
                // not as -1.
                seen.push_back(std::string(p->szName) + ":" + std::to_string(p->uid) + ":" +
                               std::to_string(p->gid));
            }
            // The free call takes the address of the head and sets it to null, so no pointer to
            // the freed chain remains.
            ZELKLocalUserInfoFree(&head);
            EXPECT_EQ(head, nullptr);
            std::vector<std::string> want{"admin:1024:100", "carol:1026:100",
                                          "ghost:4294967295:100"};
            // Five local users mean that guest support is on. Guest then belongs between ghost and
            // svc, because the records come in name order.
            if (c.local.size() == 5)
                want.push_back("guest:1025:100");
            want.push_back("svc:1022:101");
            EXPECT_EQ(seen, want);
            // Expectations that fail in the child are recorded in the child alone, so its exit
            // status has to carry them to the parent.
            return ::testing::Test::HasFailure() ? 1 : 0;
        });
        EXPECT_EQ(status, 0);
    }
}

TEST(UserEnumeration, MasksSelectLocalAndDomainUsersOfTheDatabase)
{
    // With no settings written guest is still listed, so guest support counts as on unless it is
    // turned off.
    enumerationFixture("");
    int n = 0;
    // Local and domain users are merged into one order that ignores case: carol comes before
    // CORP\carl because a sorts before o. Five local and two domain users make 7.
    EXPECT_EQ(enumerate(ZELK_USER_TYPE_LOCAL | ZELK_USER_TYPE_DOMAIN, &n),
              (std::vector<std::string>{"kept", "admin", "carol", "CORP\\carl", "CORP\\dora",
                                        "ghost", "guest", "svc"}));
    EXPECT_EQ(n, 7);
    EXPECT_EQ(enumerate(ZELK_USER_TYPE_DOMAIN, &n),
              (std::vector<std::string>{"kept", "CORP\\carl", "CORP\\dora"}));
    EXPECT_EQ(n, 2);
    // A kind with no users is a success with a count of 0, unlike the refused masks below, which
    // give -1.
    EXPECT_EQ(enumerate(ZELK_USER_TYPE_LDAP, &n), std::vector<std::string>{"kept"});
    EXPECT_EQ(n, 0);
    // One more bit beside local and domain adds nobody here, so the total stays at 7.
    EXPECT_EQ(ZELKUserTotalNum(0xB), 7);

    const struct {
        int mask;
        // A mask without any bit and a mask of 0x10 alone are both refused as bad parameters, and
        // the list must come back untouched.
        int code;
    } refused[] = {{0, 0x0D00}, {0x10, 0x0D00}};
    for (const auto &r : refused) {
        SCOPED_TRACE(r.mask);
        EXPECT_EQ(enumerate(r.mask, &n), std::vector<std::string>{"kept"});
        EXPECT_EQ(n, -1);
        EXPECT_EQ(YLIBCErrorGetCode(), r.code);
    }
    // The total refuses the shared folder kind, although the enumeration takes the same mask in
    // the tests that follow.
    EXPECT_EQ(ZELKUserTotalNum(ZELK_USER_TYPE_SHARED_DOMAIN), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
    EXPECT_EQ(ZELKUserEnum(nullptr, 1), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
}

// The enumeration fixture plus the remote users and groups of the name
// service and shared folders with the given write lists.
void sharedFolderFixture(const std::vector<std::pair<std::string, std::string>> &writeLists)
{
    // Empty settings leave guest support on, so guest appears wherever a case asks for local
    // users.
    enumerationFixture("");
    useExtrausers(kRemotePasswd, "");
    useExtrausersGroups(kRemoteGroup);
    // The share database checks its lists against the group database.
    writeFile("/etc/group", "users:x:100:\n");
    writeFile("/etc/group_desc", "");
    ::unlink(ZELK_SHARE_DB_PATH);
    // The old database file is gone by now, so opening has to build a new one and the shares of an
    // earlier case cannot leak into this one.
    ylib_testing::ShareDb db(ZELKShareDBOpen());
    // A fatal assertion in a helper returns from the helper only. The calling test goes on and
    // would then fail on its own expectations as well.
    ASSERT_NE(db, nullptr) << std::hex << YLIBCErrorGetCode();
    for (const auto &[name, write] : writeLists) {
        ylib_testing::ShareSpec spec;
        spec.name = name;
        spec.path = "/volume1/" + name;
        spec.write = write;
        const ZELKSHARE t = spec.templ();
        ASSERT_EQ(ZELKShareDBSet(db.get(), nullptr, &t), 0) << std::hex << YLIBCErrorGetCode();
    }
}

TEST(UserEnumeration, DomainUsersOfSharedFoldersAreNamedOnceBesideThoseOfTheDatabase)
{
    using Names = std::vector<std::string>;
    const struct {
        const char *what;
        std::vector<std::pair<std::string, std::string>> shares;
        int mask;
        // Names in the order they are pushed. In the first case docs gives Erin, skips the local
        // alice, adds dora through Domain Admins and drops the second spelling of Erin. In team
        // the domain users group then adds just carl, as dora is already there.
        Names listed;
    } cases[] = {
        // Names compare upper-cased; a domain group gives its members; the
        // domain users group gives every domain user of the database and
        // ends the walk (CORP\zed after it is never pushed).
        {"group members and every domain user",
         {{"docs", "CORP\\Erin,alice,@CORP\\Domain Admins,CORP\\erin"},
          {"team", "@CORP\\domain users,CORP\\zed"}},
         ZELK_USER_TYPE_SHARED_DOMAIN,
         {"CORP\\Erin", "CORP\\dora", "CORP\\carl"}},
        {"the database adds nobody named already",
         {{"docs", "CORP\\Erin,alice,@CORP\\Domain Admins,CORP\\erin"},
          {"team", "@CORP\\domain users,CORP\\zed"}},
         ZELK_USER_TYPE_SHARED_DOMAIN | ZELK_USER_TYPE_DOMAIN,
         {"CORP\\Erin", "CORP\\dora", "CORP\\carl"}},
        {"another spelling of a database user",
         {{"docs", "CORP\\CARL,bob,,lucy@example.com"}},
         ZELK_USER_TYPE_SHARED_DOMAIN | ZELK_USER_TYPE_DOMAIN,
         {"CORP\\CARL", "CORP\\dora"}},
        {"local users in the same walk",
         {{"docs", "CORP\\CARL"}},
         ZELK_USER_TYPE_SHARED_DOMAIN | ZELK_USER_TYPE_DOMAIN | ZELK_USER_TYPE_LOCAL,
         {"CORP\\CARL", "admin", "carol", "CORP\\dora", "ghost", "guest", "svc"}},
        {"no domain user in any list", {{"docs", "alice,@people@example.com"}},
         ZELK_USER_TYPE_SHARED_DOMAIN, {}},
    };
    // Users of shared folders come first and keep the spelling of the write list, so CORP\CARL
    // stands ahead of admin and keeps CORP\carl of the database out. The rest follows in name
    // order, local and domain users mixed.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        sharedFolderFixture(c.shares);
        int n = 0;
        Names want{"kept"};
        want.insert(want.end(), c.listed.begin(), c.listed.end());
        EXPECT_EQ(enumerate(c.mask, &n), want);
        EXPECT_EQ(n, static_cast<int>(c.listed.size()));
        // With this mask alone the enumeration must match a direct call of the push function. That
        // call starts from an empty list, so its result has no entry in front.
        if (c.mask == ZELK_USER_TYPE_SHARED_DOMAIN) {
            PYLIBSZLIST list = YLIBCSzListAlloc(512);
            EXPECT_EQ(ZELKUserPushDomainUserUsed(&list), n);
            EXPECT_EQ(listItems(list), c.listed);
            YLIBCSzListFree(list);
        }
    }
}

TEST(UserEnumeration, DomainUsersOfSharedFoldersFailWithoutTheirSources)
{
    int n = 0;
    // A write list naming a group the name service does not know.
    sharedFolderFixture({{"docs", "CORP\\Erin,@CORP\\gone"}});
    // Erin stands before the unknown group and stays in the list although the call fails. The
    // users of the database are not added after the failure, so a caller must not take the list as
    // complete when the result is -1.
    EXPECT_EQ(enumerate(ZELK_USER_TYPE_SHARED_DOMAIN | ZELK_USER_TYPE_DOMAIN, &n),
              (std::vector<std::string>{"kept", "CORP\\Erin"}));
    EXPECT_EQ(n, -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x1800);

    // No Samba configuration to build the share database from.
    ::unlink(ZELK_SMB_CONF);
    ::unlink(ZELK_SHARE_DB_PATH);
    // This time the failure comes before any name is pushed, so the list is unchanged and the code
    // differs from that of the unknown group.
    EXPECT_EQ(enumerate(ZELK_USER_TYPE_SHARED_DOMAIN, &n), std::vector<std::string>{"kept"});
    EXPECT_EQ(n, -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0900);
    EXPECT_EQ(ZELKUserPushDomainUserUsed(nullptr), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
}

TEST(UserEnumeration, DomainUsersArePushedOnceAndOthersNever)
{
    PYLIBSZLIST list = YLIBCSzListAlloc(512);
    // The hash remembers the names across calls. It has to live as long as the list it guards, or
    // repeated names would be pushed again.
    PYLIBSZHASH seen = YLIBCSzHashAlloc(512);
    const struct {
        const char *name;
        int result;
    } cases[] = {{"CORP\\carl", 1}, {"CORP\\dora", 1}, {"CORP\\carl", 0},
                 {"carol", 0},       {"lucy@example.com", 0}, {"CORP\\Carl", 1}};
    // Names are compared here exactly as given, so CORP\Carl counts as new after CORP\carl. The
    // enumeration of shared folders, by contrast, treats such spellings as one user.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(USERIPushDomainUser(c.name, &list, &seen), c.result);
    }
    EXPECT_EQ(listItems(list),
              (std::vector<std::string>{"CORP\\carl", "CORP\\dora", "CORP\\Carl"}));
    // A missing name is an error with -1, kept apart from the 0 of a name that is merely skipped.
    EXPECT_EQ(USERIPushDomainUser(nullptr, &list, &seen), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
    YLIBCSzHashFree(seen);
    YLIBCSzListFree(list);
}

// Frees the record when the scope ends, also when a fatal assertion leaves the test early. A copy
// would free the same record twice, so owners are declared in place and never copied.
struct UserOwner {
    PZELKUSER user = nullptr;
    ~UserOwner() { ZELKUserFree(user); }
};

TEST(UserLookUp, LocalUsersFromTheDatabaseRemoteOnesFromTheNameService)
{
    enumerationFixture("");
    // Lucy's password was changed today and has a minimum age of 1 day, so she cannot change it
    // yet. Carl gets no shadow line, hence his empty password and his expiry of -1.
    useExtrausers(kRemotePasswd,
                  "lucy@example.com:$1$salt$hash:" + today() + ":1:99999:7::30000:\n");
    useExtrausersGroups(kRemoteGroup);
    const struct {
        const char *name;
        uint32_t uid;
        uint32_t gid;
        const char *home;
        const char *password;
        int expire;
        int cannotChange;
    } cases[] = {
        {"ADMIN", 1024, 100, "/share/homes/admin", "$1$abcdefgh$l/LAqC8oJERu7Cmx6trtY/", -1, 0},
        {"CORP\\carl", 200001, 200010, "/home/carl", "", -1, 0},
        {"lucy@example.com", 300001, 300000, "/home/lucy", "$1$salt$hash", 30000, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Looked up as ADMIN, the local user is found all the same, so local names are matched
        // without regard to case.
        UserOwner byName;
        ASSERT_EQ(ZELKUserGet(c.name, &byName.user), 0);
        EXPECT_EQ(byName.user->uid, c.uid);
        EXPECT_EQ(byName.user->gid, c.gid);
        EXPECT_STREQ(byName.user->szHomeDir, c.home);
        EXPECT_STREQ(byName.user->szPasswd, c.password);
        EXPECT_EQ(byName.user->expire, c.expire);
        EXPECT_EQ(byName.user->blCannotChgPasswd, c.cannotChange);

        UserOwner byUid;
        ASSERT_EQ(ZELKUserGetByUid(c.uid, &byUid.user), 0);
        // Compared with the name of the first record and not with the name asked for, since the
        // two look-ups must agree on the stored spelling.
        EXPECT_STREQ(byUid.user->szName, byName.user->szName);
        EXPECT_STREQ(byUid.user->szPasswd, c.password);

        uint32_t uid = 0;
        uint32_t gid = 0;
        ASSERT_EQ(ZELKUserGetUGID(c.name, &uid, &gid), 0);
        EXPECT_EQ(uid, c.uid);
        EXPECT_EQ(gid, c.gid);
        // An expiry of 30000 is a day count from 1970 and falls in 2052, and -1 stands for none,
        // so nobody here has expired.
        EXPECT_EQ(ZELKUserIsExpired(c.name), 0);
    }
    // Only the name service knows remote uids; a domain user of the
    // database has no uid of its own.
    UserOwner none;
    EXPECT_EQ(ZELKUserGetByUidLocal(200001, &none.user), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x1D00);
    uint32_t uid = 0;
    // The enumeration lists ghost, yet asking for its uid of all ones fails.
    EXPECT_EQ(ZELKUserGetUGID("ghost", &uid, nullptr), -1);
    // With neither result wanted there is nothing to fill, which is refused as a bad parameter.
    EXPECT_EQ(ZELKUserGetUGID("admin", nullptr, nullptr), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);

    // A failed look-up leaves the caller's record as it was.
    UserOwner kept;
    ASSERT_EQ(ZELKUserGet("carol", &kept.user), 0);
    // Both the pointer and the name behind it are checked after each failure. This would show a
    // record that was replaced as well as one that was freed too early.
    const PZELKUSER before = kept.user;
    // One missing name of each form: local, domain with a backslash, and directory with an at
    // sign.
    for (const char *missing : {"nobody2", "CORP\\ghost", "ghost@example.com"}) {
        SCOPED_TRACE(missing);
        EXPECT_EQ(ZELKUserGet(missing, &kept.user), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), 0x1D00);
        EXPECT_EQ(kept.user, before);
        EXPECT_STREQ(kept.user->szName, "carol");
    }
    EXPECT_EQ(ZELKUserGetByUid(424242, &kept.user), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x1D00);
    EXPECT_EQ(ZELKUserGet(nullptr, &kept.user), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
}

TEST(UserLookUp, RemoteEntriesLongerThanTheFirstBufferAreRead)
{
    // The passwd line and the shadow line are both made long, because they are separate entries
    // and each has to be read in full.
    const std::string desc(9000, 'L');
    const std::string hash = "$1$" + std::string(6000, 'h');
    useExtrausers(std::string(kRemotePasswd) + "long@example.com:x:300009:300000:" + desc +
                      ":/home/long:/bin/sh\n",
                  "long@example.com:" + hash + ":" + today() + ":0:99999:7::40000:\n");
    UserOwner byName;
    ASSERT_EQ(ZELKUserGet("long@example.com", &byName.user), 0);
    EXPECT_EQ(byName.user->szFullName, desc);
    EXPECT_EQ(byName.user->szPasswd, hash);
    EXPECT_EQ(byName.user->expire, 40000);
    UserOwner byUid;
    // This look-up by uid also has to return the long description whole, not cut short.
    ASSERT_EQ(ZELKUserGetByUidFromNss(300009, &byUid.user), 0);
    EXPECT_STREQ(byUid.user->szName, "long@example.com");
    EXPECT_EQ(byUid.user->szFullName, desc);
}

TEST(UserLookUp, SambaHashesOfALocalUser)
{
    enumerationFixture("");
    // 32 characters of hash and the closing null make 33 bytes.
    char lm[33] = {};
    char nt[33] = {};
    ASSERT_EQ(ZELKUserGetSmbHash("Admin", lm, sizeof lm, nt, sizeof nt), 0);
    EXPECT_EQ(std::string(lm), std::string(32, 'X'));
    EXPECT_EQ(std::string(nt), std::string(32, 'X'));
    // A buffer of 32 bytes has no room for the closing null, and the call refuses it rather than
    // cut the hash.
    EXPECT_EQ(ZELKUserGetSmbHash("admin", lm, 32, nt, sizeof nt), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
    // Carol has passwd and shadow lines, but the fixture adds no Samba hashes for her, so the
    // answer is not found and not a bad parameter.
    EXPECT_EQ(ZELKUserGetSmbHash("carol", lm, sizeof lm, nt, sizeof nt), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x1D00);
}

TEST(UserLookUp, APwLockHeldElsewhereFailsTheLookUpAfterFiveSecondsAndLeavesNoLock)
{
    enumerationFixture("");
    // An exclusive hold shuts out even the shared lock that a mere look-up needs.
    ylib_testing::LockHolder holder(YLIB_LOCK_PW | YLIB_LOCK_EX);
    ASSERT_TRUE(holder.held());

    UserOwner u;
    // Waits traced while the fixture was being set up must not count towards the five seconds.
    ylib_testing::clearTrace();
    const auto start = std::chrono::steady_clock::now();
    {
        // The lock's pauses return at once; the trace keeps the time they
        // were given.
        ylib_testing::TimedWaitsSkipped noWait;
        EXPECT_EQ(ZELKUserGet("admin", &u.user), -1);
        // The privilege list gives up the same way, never waiting on the holder.
        EXPECT_EQ(ZELKUserPrivilegeGet("alice"), nullptr);
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    // Read after both calls, so this is the code left by the privilege look-up, which ran last.
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0400);
    EXPECT_EQ(u.user, nullptr);
    // The whole five seconds were given to the holder.
    EXPECT_GE(ylib_testing::tracedTimedWaits().totalUs, 5'000'000u);
    // A loose bound on real time. It catches a look-up that blocks on the lock itself instead of
    // using the pauses that are skipped.
    EXPECT_LT(waited, std::chrono::seconds(120));

    EXPECT_TRUE(holder.Release());
    // This process holds no share of "pw" now, so it can take it exclusive.
    ASSERT_EQ(YLIBCFileLock(YLIB_LOCK_PW | YLIB_LOCK_EX | YLIB_LOCK_NB, 1), 0);
    // Given back before the next look-up, which needs the lock for itself.
    EXPECT_EQ(YLIBCFileUnlock(YLIB_LOCK_PW), 0);
    ASSERT_EQ(ZELKUserGet("admin", &u.user), 0);
    // Taken once more after a look-up that succeeded, since that path has to drop its share just
    // as the failing one does.
    ASSERT_EQ(YLIBCFileLock(YLIB_LOCK_PW | YLIB_LOCK_EX | YLIB_LOCK_NB, 1), 0);
    EXPECT_EQ(YLIBCFileUnlock(YLIB_LOCK_PW), 0);
}

}  // namespace
