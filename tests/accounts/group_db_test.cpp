// The group database against "/etc/group" and "/etc/group_desc": what the
// build takes from the files, when an open rebuilds, what the dump writes
// back (read by the system's own tools), and which groups the system keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

#include "testing/support/compare/log_lines.h"
#include "testing/support/fixtures/account_tests.h"
#include "testing/support/fixtures/accounts.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "ylib_error.h"
#include "zelk_group.h"
#include "zelk_user.h"
#include "zelk_wins.h"

namespace {

using namespace ylib_testing;

// Tests use this one table as evidence for the whole set: its existence shows that an open built
// something, its inode whether an open replaced it, and its size whether damage was repaired.
const char kGroupNameTable[] = "/tmp/.db.group.name.2668";

// The index, 70000, lies between the gids of staff (65536) and sales (70001), so a test can tell a
// current gid read from this line (70000) from one derived from the highest gid in the file
// (70001).
const char kIndex[] = "#$_@GID__INDEX@_$70000$\n";
// Members that are no user (ghost), "nobody" and a group entry are dropped.
const char kSourceGroups[] = "root:x:0:\n"
                             "users:x:100:admin,guest\n"
                             "administrators:x:101:admin\n"
                             "printers:x:102:\n"
                             "staff:x:65536:alice,@Sales,ghost,bob,nobody\n"
                             "sales:x:70001:bob\n";
// The text for sales holds a colon of its own, so splitting the line anywhere but at the first
// colon would show up in the stored and dumped descriptions.
const char kDesc[] = "staff:Everybody on the staff\n"
                     "sales:Sales: east and west\n";

// Puts down a matching set of account and group files. An empty index leaves the index line out.
// Tests that need other group lines write "/etc/group" again after this call, which also gives
// that file a new time.
void writeGroupFixture(const std::string &index = kIndex)
{
    auto files = baseAccountFiles();
    // alice and bob must exist as users, because the build drops members that are not; without
    // these lines staff and sales would come out empty.
    files.passwd += "alice:x:1026:100:Alice:/var/services/homes/alice:/bin/sh\n"
                    "bob:x:1027:100:Bob:/var/services/homes/bob:/bin/sh\n";
    files.shadow += "alice:!:20000:0:99999:7:::\nbob:!:20000:0:99999:7:::\n";
    writeAccountFiles(files);
    writeFile("/etc/group", index + kSourceGroups, 0644);
    writeFile("/etc/group_desc", kDesc, 0644);
    // Dated in the past, so that a touch changes their time.
    for (const char *p : {"/etc/group", "/etc/group_desc"}) {
        struct utimbuf old {1000000000, 1000000000};
        utime(p, &old);
    }
}

// Closes the database at the end of the scope, also when a failed ASSERT leaves the test early.
// unique_ptr does not call it for a null handle, so a failed open needs no special case.
struct GroupDbCloser {
    void operator()(ZELKGROUPDB *db) const { ZELKGroupDBClose(db); }
};
using GroupDb = std::unique_ptr<ZELKGROUPDB, GroupDbCloser>;

// The counter lives in the gid table beside the gid records. Its key length, 12, leaves out the
// terminating null, unlike the gid keys, which count theirs.
int32_t currentGid(PZELKGROUPDB db) { return storedInt32(db->pGRPGID, "#CURRENT_GID", 12); }

// The names of one gid's records, in their order.
std::vector<std::string> namesOfGid(PZELKGROUPDB db, uint32_t gid)
{
    // A gid key is 16 digits padded with zeros plus the terminating null, 17 bytes in all: 101
    // becomes "0000000000000101". The null is part of the compared key.
    char key[17];
    std::snprintf(key, sizeof key, "%016u", gid);
    std::vector<std::string> out;
    // The cursor call takes the key pointer by address, and whatever it holds at the end goes to
    // YLIBCBdbFree, so it must start as a heap copy and not point at the local array.
    void *k = std::malloc(sizeof key);
    std::memcpy(k, key, sizeof key);
    size_t cbKey = sizeof key;
    void *value = nullptr;
    size_t cbValue = 0;
    // The cursor type is state kept in the table handle: KEY places the cursor on the wanted gid,
    // and NEXT inside the loop then steps through further records of the same gid.
    YLIBCBdbCursorSetType(db->pGRPGID, YLIB_BDB_CURSOR_KEY);
    // NEXT runs on into the following gid, so the key is compared after each step. The size is
    // tested first, which keeps memcmp from reading past a shorter key such as the counter's.
    while (YLIBCBdbCursorGet(db->pGRPGID, 1, &k, &cbKey, &value, &cbValue) == 0 &&
           cbKey == sizeof key && std::memcmp(k, key, sizeof key) == 0) {
        out.emplace_back(static_cast<char *>(value));
        YLIBCBdbCursorSetType(db->pGRPGID, YLIB_BDB_CURSOR_NEXT);
    }
    // Needed for a gid without records too: the loop body is then not entered and the handle would
    // stay on KEY for its next user.
    YLIBCBdbCursorSetType(db->pGRPGID, YLIB_BDB_CURSOR_NEXT);
    YLIBCBdbFree(k);
    YLIBCBdbFree(value);
    return out;
}

// The two temporary names are formed differently, one with "_tmp" and the other with ".tmp", so
// both are spelled out.
bool noGroupTemporaries()
{
    return access("/etc/group_tmp", F_OK) != 0 && access("/etc/group_desc.tmp", F_OK) != 0;
}

TEST(GroupDatabase, TheFirstOpenBuildsTheTablesFromTheGroupFiles)
{
    writeGroupFixture();
    // Without this check a table left from earlier could satisfy the existence test after the
    // open.
    ASSERT_NE(access(kGroupNameTable, F_OK), 0);
    GroupDb db(ZELKGroupDBOpen());
    ASSERT_NE(db, nullptr) << std::hex << YLIBCErrorGetCode();
    EXPECT_EQ(access(kGroupNameTable, F_OK), 0);
    // The key is the name in upper case, while the value is the whole group line in its own
    // spelling. Of the five listed members only the two real users remain, in file order.
    EXPECT_EQ(storedText(db->pGRPName, "STAFF"), "staff:x:65536:alice,bob");
    EXPECT_EQ(storedText(db->pGRPName, "ROOT"), "root:x:0:");
    // The gid table leads to the upper-case key of the name table, not to the group line itself.
    EXPECT_EQ(storedText(db->pGRPGID, "0000000000070001"), "SALES");
    EXPECT_EQ(storedText(db->pGRPDesc, "SALES"), "sales:Sales: east and west");
    EXPECT_EQ(currentGid(db.get()), 70000);
    char spelling[16] = {};
    // The look-up goes by the upper-case key with its length less the null, and hands back the
    // spelling from the file.
    EXPECT_EQ(ZELKGroupDBCheckExists(db.get(), "STAFF", 5, spelling, sizeof spelling), 1);
    EXPECT_STREQ(spelling, "staff");
}

TEST(GroupDatabase, TheIndexLineInRangeOrElseTheHighestGidIsTheCurrentGid)
{
    const struct {
        const char *index;
        // An index of 12 is passed over just like a missing line: both cases end at 70001, the gid
        // of sales, the highest in the file.
        int32_t current;
    } cases[] = {{kIndex, 70000}, {"#$_@GID__INDEX@_$12$\n", 70001}, {"", 70001}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        // The fixture gives the files the same old date in each round, so their times would not
        // betray the new content. Tables left from the round before could then answer for this
        // one.
        system("rm -f /tmp/.db.group.*");
        writeGroupFixture(c.index);
        GroupDb db(ZELKGroupDBOpen());
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(currentGid(db.get()), c.current);
    }
}

TEST(GroupDatabase, TouchingAGroupFileMakesTheNextOpenRebuildAndReadIt)
{
    const struct {
        const char *name;
        const char *path;  // rewritten with this content (and so touched)
        const char *content;
        const char *table;  // where the new content shows
        const char *key;
        const char *want;
    } cases[] = {
        {"group touched", "/etc/group", "#$_@GID__INDEX@_$70000$\ndev:x:70002:alice\n", "name",
         "DEV", "dev:x:70002:alice"},
        {"description touched", "/etc/group_desc", "staff:New words\n", "desc", "STAFF",
         "staff:New words"},
        {"nothing", nullptr, nullptr, "desc", "STAFF", "staff:Everybody on the staff"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        system("rm -f /tmp/.db.group.*");
        writeGroupFixture();
        // The first build happens in a child process, whose handle ends with it, so the open under
        // test below does not share a handle with the build.
        ASSERT_EQ(inChild([] { return ZELKGroupDBOpen() != nullptr ? 0 : 1; }), 0);
        const ino_t before = inodeOf(kGroupNameTable);
        if (c.path != nullptr)
            writeFile(c.path, c.content);
        GroupDb db(ZELKGroupDBOpen());
        ASSERT_NE(db, nullptr);
        // Checks both directions: a touched file must bring a new table file, and the row without
        // a path must leave the inode as it was. A description change alone also replaces the name
        // table.
        EXPECT_EQ(inodeOf(kGroupNameTable) != before, c.path != nullptr);
        PYLIBBDB table = std::strcmp(c.table, "name") == 0 ? db->pGRPName : db->pGRPDesc;
        EXPECT_EQ(storedText(table, c.key), c.want);
    }
}

TEST(GroupDatabase, ADamagedOrMissingTableIsRebuiltOnTheNextOpen)
{
    // One table is cut short and another is removed. Both rounds check the description table and
    // the size of the name table, so each kind of damage is seen to be repaired.
    for (const char *damage : {"truncate -s 100 /tmp/.db.group.name.2668",
                               "rm /tmp/.db.group.desc.2668"}) {
        SCOPED_TRACE(damage);
        system("rm -f /tmp/.db.group.*");
        writeGroupFixture();
        ASSERT_EQ(inChild([] { return ZELKGroupDBOpen() != nullptr ? 0 : 1; }), 0);
        ASSERT_EQ(run({"sh", "-c", damage}).status, 0);
        GroupDb db(ZELKGroupDBOpen());
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(storedText(db->pGRPDesc, "STAFF"), "staff:Everybody on the staff");
        struct stat st {};
        ASSERT_EQ(stat(kGroupNameTable, &st), 0);
        // The truncated file had 100 bytes, so reaching 8192 shows that the name table was written
        // anew and not merely opened.
        EXPECT_GE(st.st_size, 8192);
    }
}

TEST(GroupFileDump, TheDumpWritesLocalGroupsInGidOrderAndTheSystemToolsReadThem)
{
    writeGroupFixture();
    // A domain list with a domain group, a local name it must not replace
    // and a line without ":".
    writeFile("/usr/zelk/etc/smb.conf", "[global]\nsecurity = domain\nworkgroup = CORP\n");
    writeFile("/etc/zelkinfo.conf", std::string(kSystemSettings) + "runsamba=yes\n");
    writeFile("/usr/zelk/etc/private/domain_group",
              "CORP\\domain users:1\nstaff:3\nnocolon\n");
    // The capture starts before the open because the build, run by that open, writes the "skipped"
    // lines looked for below.
    SyslogCapture log;
    GroupDb db(ZELKGroupDBOpen());
    ASSERT_NE(db, nullptr);
    // A group from the domain list is stored with gid -1 and no members; only the part before the
    // colon is taken from its line.
    EXPECT_EQ(storedText(db->pGRPName, "CORP\\DOMAIN USERS"), "CORP\\domain users:x:-1:");
    EXPECT_EQ(storedText(db->pGRPName, "STAFF"), "staff:x:65536:alice,bob");
    EXPECT_TRUE(logLineHas(log, {"[staff]", "skipped"}));
    EXPECT_TRUE(logLineHas(log, {"[@Sales]", "skipped"}));

    auto dev = makeGroup("dev", 65600, {"bob", "alice"});
    // A null old key with length 0 stores dev as a new group; a modification passes the key of the
    // existing group instead.
    ASSERT_EQ(ZELKGroupDBSet(db.get(), nullptr, 0, dev.get()), 0) << std::hex << YLIBCErrorGetCode();
    ASSERT_EQ(ZELKGroupDBDump(db.get()), 0) << std::hex << YLIBCErrorGetCode();
    const std::string group = readFile("/etc/group");
    // dev was stored last but comes out between 65536 and 70001, by gid. Its members keep the
    // order they were handed in, the index stays at 70000, and the domain group with gid -1 is
    // left out.
    EXPECT_EQ(group, std::string(kIndex) +
                         "root:x:0:\n"
                         "users:x:100:admin,guest\n"
                         "administrators:x:101:admin\n"
                         "printers:x:102:\n"
                         "staff:x:65536:alice,bob\n"
                         "dev:x:65600:bob,alice\n"
                         "sales:x:70001:bob\n");
    // Only groups with a description get a line here, so the new dev adds nothing.
    EXPECT_EQ(readFile("/etc/group_desc"), "staff:Everybody on the staff\n"
                                           "sales:Sales: east and west\n");
    EXPECT_TRUE(noGroupTemporaries());

    // grpck cannot read the index line; the rest is a group file it accepts.
    writeFile("/tmp/group.check", group.substr(group.find('\n') + 1));
    const auto grpck = run({"grpck", "-qr", "/tmp/group.check"});
    EXPECT_EQ(grpck.status, 0) << grpck.out << grpck.err;
    const auto staff = run({"getent", "group", "staff"});
    EXPECT_EQ(staff.status, 0);
    EXPECT_EQ(staff.out, "staff:x:65536:alice,bob\n");

    // The dump recorded the new files' times: the next open does not rebuild.
    db.reset();
    const ino_t before = inodeOf(kGroupNameTable);
    // The child succeeds only on an answer of 1, so a failed open (-1) and a missing DEV (0) both
    // fail the test.
    ASSERT_EQ(inChild([] {
                  PZELKGROUPDB again = ZELKGroupDBOpen();
                  const int found = again ? ZELKGroupDBCheckExists(again, "DEV", 3, nullptr, 0) : -1;
                  ZELKGroupDBClose(again);
                  return found == 1 ? 0 : 1;
              }),
              0);
    EXPECT_EQ(inodeOf(kGroupNameTable), before);
}

TEST(GroupFileDump, TheGroupFilesKeepTheirOwnerAndModeButNeverBecomeWritableByOthers)
{
    const struct {
        mode_t oldMode;  // 0: no old file
        // An old mode is kept except for write permission of group and others: 0666 loses 0022 and
        // becomes 0644, while 0600 passes unchanged. With no old file the mode is 0644.
        mode_t want;
    } cases[] = {{0600, 0600}, {0666, 0644}, {0, 0644}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.oldMode);
        system("rm -f /tmp/.db.group.*");
        writeGroupFixture();
        // The open comes before the files are changed or removed, because the build has to read
        // them; the dump then needs only the tables.
        GroupDb db(ZELKGroupDBOpen());
        ASSERT_NE(db, nullptr);
        for (const char *p : {"/etc/group", "/etc/group_desc"}) {
            if (c.oldMode == 0) {
                unlink(p);
            } else {
                chmod(p, c.oldMode);
                // Group 42 differs from the 0 expected of a newly made file, so finding it again
                // proves that the ownership was carried over.
                chown(p, 0, 42);
            }
        }
        ASSERT_EQ(ZELKGroupDBDump(db.get()), 0) << std::hex << YLIBCErrorGetCode();
        for (const char *p : {"/etc/group", "/etc/group_desc"}) {
            struct stat st {};
            ASSERT_EQ(stat(p, &st), 0) << p;
            // The mask drops the file type bits that stat returns along with the permissions.
            EXPECT_EQ(st.st_mode & 07777, c.want) << p;
            EXPECT_EQ(st.st_gid, c.oldMode == 0 ? 0u : 42u) << p;
        }
    }
}

TEST(GroupFileDump, AFullDiskFailsWithNoSpaceAndKeepsBothFiles)
{
    writeGroupFixture();
    GroupDb db(ZELKGroupDBOpen());
    ASSERT_NE(db, nullptr);
    auto dev = makeGroup("dev", 65600, {"bob"});
    // The new group goes into the tables while the disk still has room, so that the dump has a
    // change to write when it fails.
    ASSERT_EQ(ZELKGroupDBSet(db.get(), nullptr, 0, dev.get()), 0);

    Volume etc("/etc", 64 * 1024);
    // The volume laid over "/etc" needs its own copies of both files, and they must be written
    // before it is filled, or there would be nothing for the failed dump to preserve.
    writeFile("/etc/group", std::string(kIndex) + kSourceGroups);
    writeFile("/etc/group_desc", kDesc);
    fillVolumeOf("/etc");
    EXPECT_EQ(ZELKGroupDBDump(db.get()), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_NO_SPACE);
    EXPECT_EQ(readFile("/etc/group"), std::string(kIndex) + kSourceGroups);
    EXPECT_EQ(readFile("/etc/group_desc"), kDesc);
    EXPECT_TRUE(noGroupTemporaries());
    // The change the files never got is not kept either: the tables are
    // marked for a rebuild from the files.
    EXPECT_EQ(YLIBCBdbIsNeedToRebuild(db->pGRPName, 1000000000), 1);
}

TEST(GroupDatabaseSet, TwoGroupsOfOneGidBothSurviveAModifyOfOne)
{
    writeGroupFixture();
    writeFile("/etc/group", std::string(kIndex) + kSourceGroups + "team:x:70001:alice\n");
    GroupDb db(ZELKGroupDBOpen());
    ASSERT_NE(db, nullptr);
    auto names = namesOfGid(db.get(), 70001);
    // The order of records sharing a gid is not part of what is tested, so the names are sorted
    // before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"SALES", "TEAM"}));
    auto sales = makeGroup("sales", 70001, {"alice", "bob"});
    // The gid table holds two records under 70001, and replacing the one for sales must not take
    // team's along.
    ASSERT_EQ(ZELKGroupDBSet(db.get(), "SALES", 5, sales.get()), 0);
    ASSERT_EQ(ZELKGroupDBDump(db.get()), 0);
    const std::string group = readFile("/etc/group");
    // The newline at the front anchors the match to a whole line, so a longer name ending in
    // "team" would not pass.
    EXPECT_NE(group.find("\nteam:x:70001:alice\n"), std::string::npos) << group;
    EXPECT_NE(group.find("\nsales:x:70001:alice,bob\n"), std::string::npos) << group;
    // The description followed the modified group.
    EXPECT_EQ(readFile("/etc/group_desc"), kDesc);
    GroupDb again(ZELKGroupDBOpen());
    ASSERT_NE(again, nullptr);
    names = namesOfGid(again.get(), 70001);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"SALES", "TEAM"}));
}

TEST(GroupDatabaseSet, SystemGroupsKeepTheirNameAndGidAndUsersCannotChange)
{
    writeGroupFixture();
    writeFile("/etc/group", std::string(kIndex) + kSourceGroups + "wheel:x:10:\n");
    GroupDb db(ZELKGroupDBOpen());
    ASSERT_NE(db, nullptr);
    const struct {
        const char *oldKey;
        const char *name;
        uint32_t gid;
        int code;  // 0: the change is made
    } cases[] = {
        {"WHEEL", "wheel2", 10, ZELK_ERR_SYSTEM_GROUP},
        {"USERS", "users", 100, ZELK_ERR_SYSTEM_GROUP},
        {"USERS", "staff2", 100, ZELK_ERR_SYSTEM_GROUP},
        // Under its own name a system group changes its members and keeps
        // its stored gid, whatever gid the caller hands in.
        {"ADMINISTRATORS", "administrators", 65000, 0},
        {"PRINTERS", "printers2", 102, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto g = makeGroup(c.name, c.gid, {"alice"});
        const int r = ZELKGroupDBSet(db.get(), c.oldKey, std::strlen(c.oldKey), g.get());
        if (c.code != 0) {
            EXPECT_EQ(r, -1);
            EXPECT_EQ(YLIBCErrorGetCode(), c.code);
        } else {
            EXPECT_EQ(r, 0) << std::hex << YLIBCErrorGetCode();
        }
    }
    EXPECT_EQ(storedText(db->pGRPName, "WHEEL"), "wheel:x:10:");
    EXPECT_EQ(storedText(db->pGRPName, "USERS"), "users:x:100:admin,guest");
    EXPECT_EQ(storedText(db->pGRPName, "ADMINISTRATORS"), "administrators:x:101:alice");
    // One record under 101 and none under 65000 show that the gid offered by the caller reached
    // neither table.
    EXPECT_EQ(namesOfGid(db.get(), 101), (std::vector<std::string>{"ADMINISTRATORS"}));
    EXPECT_EQ(namesOfGid(db.get(), 65000), (std::vector<std::string>{}));
    EXPECT_EQ(storedText(db->pGRPName, "PRINTERS2"), "printers2:x:102:alice");
    EXPECT_EQ(ZELKGroupDBDelete(db.get(), "ROOT", 4), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), ZELK_ERR_SYSTEM_GROUP);
}

TEST(GroupDatabaseCursor, TheWalkHidesSystemGroupsButUsersAdministratorsAndGid102)
{
    const struct {
        const char *line;
        bool local;     // shown with mask 1 and the system groups hidden
        bool withMask2; // shown with mask 2 (domain groups)
    } cases[] = {
        {"lp:x:100:", false, false},
        {"administrators:x:101:", true, false},
        {"Administrators:x:101:", true, false},
        {"printers:x:102:", true, false},
        {"users:x:100:", true, false},
        {"Users:x:100:", false, false},
        {"g65535:x:65535:", false, false},
        {"g65536:x:65536:", true, false},
        {"nogid:x:-1:", true, false},
        {"CORP\\staff:x:-1:", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        unlink("/tmp/walk.name.2668");
        PYLIBBDB table = YLIBCBdbOpen("/tmp/walk.name.2668", O_RDWR | O_CREAT, 0);
        ASSERT_NE(table, nullptr);
        // Only the name table is filled in; the walk is tested without a gid or description table.
        ZELKGROUPDB db{table, nullptr, nullptr};
        const std::string line = c.line;
        std::string key = line.substr(0, line.find(':'));
        // The cast to unsigned char is required, since toupper is undefined for negative values,
        // which a plain char can hold.
        for (auto &ch : key)
            ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
        ASSERT_EQ(YLIBCBdbSet(table, key.c_str(), key.size() + 1, line.c_str(), line.size() + 1), 0);
        ASSERT_EQ(YLIBCBdbDeprecatedSet(table, 0), 0);
        const struct {
            int mask;
            int includeSystem;
            bool shown;
        } walks[] = {{1, 0, c.local}, {1, 1, !c.withMask2}, {2, 0, c.withMask2}};
        for (const auto &w : walks) {
            SCOPED_TRACE(w.mask * 10 + w.includeSystem);
            // The three walks share one handle, so each must go back to the first record;
            // otherwise a later walk would start past the only record and find nothing.
            YLIBCBdbCursorSetType(table, YLIB_BDB_CURSOR_FIRST);
            PZELKGROUP g = nullptr;
            const int r = ZELKGroupDBGetByCursor(&db, &g, w.mask, w.includeSystem);
            // Ownership is taken before the first check, so the group is released whichever way
            // the checks go.
            Group held(g);
            EXPECT_EQ(r == 0, w.shown);
            if (r == 0)
                EXPECT_EQ(std::string(g->szName), line.substr(0, line.find(':')));
            else
                EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_DB_END);
        }
        YLIBCBdbClose(table);
    }
}

TEST(GroupDatabaseBuild, AGidThatIsNoNumberFailsTheBuildAndTheOpen)
{
    writeGroupFixture();
    writeFile("/etc/group", std::string(kIndex) + kSourceGroups + "bad:x:abc:\n");
    PZELKGROUPDB db = nullptr;
    // These tables have a prefix of their own, so the build can be called directly and its own
    // error code seen; the open further down tests the same bad line from outside.
    ASSERT_EQ(GROUPIDBTablesOpen(&db, "/tmp/.db.group.test"), 1);
    GroupDb held(db);
    EXPECT_EQ(GroupDBGroupBuild(db->pGRPName, db->pGRPGID), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_FORMAT);
    SyslogCapture log;
    EXPECT_EQ(ZELKGroupDBOpen(), nullptr);
    EXPECT_TRUE(logLineHas(log, {"group db is still not ready after rebuild"}));
    // A failed build leaves no temporary table behind.
    EXPECT_EQ(run({"sh", "-c", "ls /tmp/.db.group.tmp.* 2>/dev/null"}).out, "");
}

TEST(GroupDatabaseBuild, AMissingLdapListIsReportedToTheEventLogAndLocalGroupsAreBuilt)
{
    writeGroupFixture();
    writeFile("/etc/zelkinfo.conf", std::string(kSystemSettings) + "ldapbinded=yes\n");
    // Without this list the user database could report an event of its own, and exactly one call
    // is expected below.
    writeFile(ZELK_LDAP_USER, "");  // the user database loads its own list
    auto tool = installEventLogTool();
    GroupDb db(ZELKGroupDBOpen());
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(ZELKGroupDBCheckExists(db.get(), "STAFF", 5, nullptr, 0), 1);
    const auto calls = tool.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"sys", "err", "0x1180050A"}));
    // Then a list of directory groups: only names holding "@" are taken.
    writeFile(ZELK_LDAP_GROUP, "eng@dir.example:1\nlocalname:2\n");
    // The build is called on the table already open, so the directory groups are added without
    // going through another open. They too get gid -1 and no members.
    ASSERT_EQ(GroupDBLDAPBuild(db->pGRPName), 0);
    EXPECT_EQ(storedText(db->pGRPName, "ENG@DIR.EXAMPLE"), "eng@dir.example:x:-1:");
    EXPECT_EQ(storedText(db->pGRPName, "LOCALNAME"), "<absent>");
}

}  // namespace
