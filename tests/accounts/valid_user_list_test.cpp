// Valid user lists: what the Samba configuration and the group files may
// keep of a list of names, in the spellings the databases store.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/support/fixtures/accounts.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/lock_holder.h"
#include "testing/support/standins/standin.h"
#include "testing/support/standins/standin_devices.h"
#include "ylib_error.h"
#include "ylib_lock.h"
#include "zelk_group.h"
#include "zelk_user.h"

namespace {

using namespace ylib_testing;

constexpr char kDomainMode[] = "[global]\nsecurity = domain\nworkgroup = CORP\n";

// Alice is stored capitalised and staff in lower case; bob has no account;
// CORP\carl is a domain user the database lists.
void writeFixture()
{
    AccountFiles f = baseAccountFiles();
    f.passwd += "Alice:x:1026:100:Alice:/var/services/homes/Alice:/bin/sh\n";
    f.shadow += "Alice:!:20000:0:99999:7:::\n";
    writeAccountFiles(f);
    writeFile("/etc/group", "#$_@GID__INDEX@_$70000$\nusers:x:100:\nstaff:x:65536:Alice\n", 0644);
    writeFile("/etc/group_desc", "", 0644);
    writeFile("/usr/zelk/etc/smb.conf", kDomainMode);
    writeFile("/etc/zelkinfo.conf", std::string(kSystemSettings) + "runsamba=yes\n");
    writeFile("/usr/zelk/etc/private/domain_user", "CORP\\carl:1\n");
}

struct Databases {
    PZELKUSERDB users = ZELKUserDBOpen();
    PZELKGROUPDB groups = ZELKGroupDBOpen();
    ~Databases()
    {
        if (groups != nullptr)
            ZELKGroupDBClose(groups);
        if (users != nullptr)
            ZELKUserDBClose(users);
    }
};

// The list a call made into buf (which it frees), or "<-1 0xNNNN>" when
// the call returned r other than 0.
std::string listOrError(int r, char *buf)
{
    std::string out;
    if (r == 0) {
        out = buf;
    } else {
        char code[32];
        snprintf(code, sizeof code, "<%d 0x%04X>", r, YLIBCErrorGetCode());
        out = code;
    }
    free(buf);
    return out;
}

// The list as ZELKUserGetValidUserList2 gives it, or "<-1 0xNNNN>".
std::string validList(const char *names, Databases &db, PZELKGROUPDB groups)
{
    char *buf = nullptr;
    size_t cb = 0;
    YLIBCErrorSetCode(0);
    const int r = ZELKUserGetValidUserList2(names, &buf, &cb, groups, db.users);
    return listOrError(r, buf);
}

TEST(ValidUserList, StoredSpellingsOnceWithoutNobodyOrAbsentNames)
{
    writeFixture();
    Databases db;
    ASSERT_NE(db.users, nullptr);
    ASSERT_NE(db.groups, nullptr);

    EXPECT_EQ(validList("alice,ALICE,nobody,@Staff,bob", db, db.groups), "Alice,@staff");
    EXPECT_EQ(validList("@STAFF,@staff,@nogroup,NOBODY", db, db.groups), "@staff");
    EXPECT_EQ(validList("", db, db.groups), "");
    // A group entry needs the group database.
    EXPECT_EQ(validList("alice,@staff", db, nullptr), "<-1 0x4000>");
    EXPECT_EQ(validList("alice", db, nullptr), "Alice");
}

TEST(ValidUserList, DomainNamesStayOnlyWhileTheFileServiceServesADomain)
{
    writeFixture();
    Databases db;
    ASSERT_NE(db.users, nullptr);
    ASSERT_NE(db.groups, nullptr);

    const struct {
        const char *name;
        const char *smbConf;
        const char *runSamba;
        const char *expected;
    } cases[] = {
        {"domain member serving files", kDomainMode, "yes", "Alice,CORP\\carl"},
        {"file service off", kDomainMode, "no", "Alice"},
        {"not a domain member", "[global]\nsecurity = user\nworkgroup = CORP\n", "yes", "Alice"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("/usr/zelk/etc/smb.conf", c.smbConf);
        writeFile("/etc/zelkinfo.conf",
                  std::string(kSystemSettings) + "runsamba=" + c.runSamba + "\n");
        EXPECT_EQ(validList("alice,CORP\\carl", db, db.groups), c.expected);
    }
}

// The list ZELKUserGetValidUserList gives for alice, bob and nobody, or
// "<-1 0xNNNN>".
std::string lockedValidList()
{
    char alice[] = "alice", bob[] = "bob", nobody[] = "nobody";
    char *const names[] = {alice, bob, nobody, nullptr};
    char *buf = nullptr;
    size_t cb = 0;
    YLIBCErrorSetCode(0);
    const int r = ZELKUserGetValidUserList(names, &buf, &cb);
    return listOrError(r, buf);
}

TEST(ValidUserList, TheListOfNamesIsReadUnderPwShared)
{
    writeFixture();
    {
        SCOPED_TRACE("this process holds pw exclusive, as a group change does");
        ASSERT_EQ(YLIBCFileLock(YLIB_LOCK_PW | YLIB_LOCK_EX | YLIB_LOCK_NB, 1), 0);
        EXPECT_EQ(lockedValidList(), "Alice");
        ASSERT_EQ(YLIBCFileUnlock(YLIB_LOCK_PW), 0);
    }
    ylib_testing::LockHolder holder(YLIB_LOCK_PW | YLIB_LOCK_EX);
    ASSERT_TRUE(holder.held());
    {
        SCOPED_TRACE("another process holds pw exclusive");
        ylib_testing::clearTrace();
        {
            // The lock's pauses return at once; the trace keeps the time
            // they were given.
            ylib_testing::TimedWaitsSkipped noWait;
            EXPECT_EQ(lockedValidList(), "<-1 0x0400>");
        }
        // The whole five seconds were given to the holder.
        EXPECT_GE(ylib_testing::tracedTimedWaits().totalUs, 5'000'000u);
    }
    EXPECT_TRUE(holder.Release());
    {
        SCOPED_TRACE("released: the list is read, and the lock given back");
        EXPECT_EQ(lockedValidList(), "Alice");
        ASSERT_EQ(YLIBCFileLock(YLIB_LOCK_PW | YLIB_LOCK_EX | YLIB_LOCK_NB, 1), 0);
        EXPECT_EQ(YLIBCFileUnlock(YLIB_LOCK_PW), 0);
    }
}

}  // namespace
