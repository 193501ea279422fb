// The group record and its line: what a line unpacks to, which members are
// kept, and which names the group-name rule lets through.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <fcntl.h>
#include <string>
#include <vector>

#include "testing/support/fixtures/account_tests.h"
#include "ylib_error.h"
#include "zelk_group.h"
#include "zelk_user.h"

namespace {

using namespace ylib_testing;

// Checks how a group line becomes a record, how a record is refilled, which names are valid, and
// how the next free gid is found. Record tests go through unpacking or allocation and read the
// members up to the null pointer that ends their array. The gid tests work on small tables of
// their own under /tmp, where zero-padded gid keys stand beside one entry for the current gid, so
// no account file is touched.
std::vector<std::string> members(const ZELKGROUP *g)
{
    std::vector<std::string> out;
    for (char **m = g->ppszMember; *m != nullptr; ++m)
        out.emplace_back(*m);
    return out;
}

TEST(GroupRecord, LinesUnpackToTheirFieldsOrFailWithTheirCode)
{
    const struct {
        const char *line;
        int code;  // 0: unpacks
        // A gid of -1 in the line is stored as UINT32_MAX.
        uint32_t gid;
        // Follows from the name: a backslash makes it a domain group, an @ an LDAP group, and
        // anything else is local.
        int type;
        // Empty entries and the exact name "nobody" are dropped; "Nobody" stays, so that
        // comparison minds case.
        std::vector<std::string> members;
    } cases[] = {
        {"staff:x:65536:", 0, 65536, ZELK_USER_TYPE_LOCAL, {}},
        {"staff:x:65536:alice,,nobody,Nobody", 0, 65536, ZELK_USER_TYPE_LOCAL, {"alice", "Nobody"}},
        {"DOM\\sales team:x:-1:", 0, UINT32_MAX, ZELK_USER_TYPE_DOMAIN, {}},
        {"ldapgrp@dir:x:-1:", 0, UINT32_MAX, ZELK_USER_TYPE_LDAP, {}},
        {"root:x:0:", 0, 0, ZELK_USER_TYPE_LOCAL, {}},
        {"a:x:1", 0x4000, 0, 0, {}},
        {":x:1:", 0x1600, 0, 0, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        PZELKGROUP raw = nullptr;
        const int r = ZELKGroupDBUnpack(c.line, &raw);
        // Owned before the first check, so an ASSERT that returns early does not lose the record.
        Group g(raw);
        if (c.code != 0) {
            EXPECT_EQ(r, -1);
            EXPECT_EQ(YLIBCErrorGetCode(), c.code);
            continue;
        }
        ASSERT_EQ(r, 0);
        EXPECT_EQ(g->gid, c.gid);
        EXPECT_EQ(g->type, c.type);
        EXPECT_EQ(members(g.get()), c.members);
        // The whole record lies inside its block.
        const auto *start = reinterpret_cast<const char *>(g.get());
        EXPECT_GE(g->szName, start);
        EXPECT_LT(g->szName, start + g->capacity);
    }
}

TEST(GroupRecord, ARefillRefusesStringsOfItsOwnBlock)
{
    PZELKGROUP raw = nullptr;
    const char *none[] = {nullptr};
    ASSERT_EQ(ZELKGroupAlloc2(&raw, "staff", 65536, none), 0);
    Group g(raw);
    // The member points at the record's own name, which a refill of the same block would write
    // over while still needing it.
    const char *own[] = {g->szName, nullptr};
    // The call wants the address of a pointer; a copy leaves g as the owner.
    PZELKGROUP same = g.get();
    EXPECT_EQ(ZELKGroupAlloc2(&same, "other", 1, own), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    EXPECT_STREQ(g->szName, "staff");
}

TEST(GroupRecord, TheNameRuleAcceptsAndRefuses)
{
    const struct {
        const char *name;
        int valid;
    } cases[] = {
        {"Sales-1", 1},
        {"abcdefghijklmno", 1},
        {"abcdefghijklmnop", 0},
        {" lead", 0},
        {"-lead", 0},
        {"trail ", 0},
        {"a/b", 0},
        {"", 0},
        {".", 0},
        {"..", 0},
        {"...", 1},
        {".staff", 1},
        {"st\xC3", 0},
        {"\xC0\xAFx", 0},
        {"\xe7\xbe\xa4\xe7\xbe\xa4\xe7\xbe\xa4\xe7\xbe\xa4\xe7\xbe\xa4\xe7\xbe\xa4\xe7\xbe\xa4"
         "\xe7\xbe\xa4\xe7\xbe\xa4\xe7\xbe\xa4\xe7\xbe\xa4\xe7\xbe\xa4\xe7\xbe\xa4\xe7\xbe\xa4"
         "\xe7\xbe\xa4",
         1},
    };
    // The length limit is 15 characters, not bytes: 15 three-byte characters pass at 45 bytes,
    // while 16 plain letters fail. Broken UTF-8 is refused, and so are "." and "..", though "..."
    // is a name.
    for (const auto &c : cases)
        EXPECT_EQ(BlZELKGroupIsValidName(c.name), c.valid) << c.name;
}

// A yes/no check leaves the caller's error state alone, a name that is no
// UTF-8 included: the user check and the group check alike.
TEST(NameChecks, ABadNameLeavesTheCallersErrorState)
{
    const struct {
        const char *what;
        int (*check)(const char *);
    } checks[] = {{"group", BlZELKGroupIsValidName}, {"user", BlZELKUserIsValidName}};
    static const char kFile[] = "caller.cpp";
    for (const auto &c : checks) {
        for (const char *name : {"st\xC3", "\xC0\xAFx", "a/b"}) {
            SCOPED_TRACE(std::string(c.what) + " " + name);
            // Set afresh for each name, so that a change made by one check cannot carry over into
            // the next.
            YLIBCErrorSet(0x1234, kFile, 77);
            EXPECT_EQ(c.check(name), 0);
            EXPECT_EQ(YLIBCErrorGetCode(), 0x1234);
            EXPECT_STREQ(YLIBCErrorGetFile(), kFile);
            EXPECT_EQ(YLIBCErrorGetLine(), 77);
        }
    }
}

TEST(GroupFreeGid, TheSearchStartsAfterTheCurrentGidWrapsAndFailsWhenAllAreTaken)
{
    PYLIBBDB table = YLIBCBdbOpen("/tmp/free_gid.id.2668", O_RDWR | O_CREAT, 1);
    ASSERT_NE(table, nullptr);
    ZELKGROUPDB db{nullptr, table, nullptr};
    // The key is the gid padded to 16 digits and stored with its terminator, 17 bytes in all:
    // 65536 becomes 0000000000065536.
    const auto put = [&](uint32_t gid) {
        char key[17];
        std::snprintf(key, sizeof key, "%016u", gid);
        // A failed ASSERT here leaves only the lambda; the test itself runs on.
        ASSERT_EQ(YLIBCBdbSet(table, key, sizeof key, "G", 2), 0);
    };
    const auto current = [&](int32_t v) {
        // Unlike the gid keys this one is stored without its terminator, 12 bytes, and its value
        // is a raw 32-bit integer.
        ASSERT_EQ(YLIBCBdbSet(table, "#CURRENT_GID", 12, &v, sizeof v), 0);
    };
    uint32_t gid = 0;
    put(65536);
    put(70001);
    // Without the current gid the highest one present leads.
    ASSERT_EQ(ZELKGroupGetFreeGid(&db, &gid), 0);
    EXPECT_EQ(gid, 70002u);
    // 95536 is the top of the range, so the search goes on from 65536.
    current(95536);
    ASSERT_EQ(ZELKGroupGetFreeGid(&db, &gid), 0);
    EXPECT_EQ(gid, 65537u);  // 65536 is taken
    current(70000);
    ASSERT_EQ(ZELKGroupGetFreeGid(&db, &gid), 0);
    // 70001 comes first after 70000 but is taken.
    EXPECT_EQ(gid, 70002u);
    // Fills the whole range, both ends included, so that a full turn finds nothing.
    for (uint32_t g = 65536; g <= 95536; ++g)
        put(g);
    EXPECT_EQ(ZELKGroupGetFreeGid(&db, &gid), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), ZELK_ERR_NO_FREE_GID);
    YLIBCBdbClose(table);
}

TEST(GroupNextGid, TheIndexLineInRangeOrElseTheHighestGidBecomesTheCurrentGid)
{
    const struct {
        const char *file;
        int32_t current;
    } cases[] = {
        {"#$_@GID__INDEX@_$70000$\nroot:x:0:\n", 70000},
        {"#$_@GID__INDEX@_$12$\nroot:x:0:\n", 70001},
        {"root:x:0:\n", 70001},
    };
    // An index of 70000 is taken as it stands although 70001 is in the table; 12 lies below the
    // range, so the highest gid present is used, as when there is no index line.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        FILE *fp = std::fopen("/tmp/group_fixture", "w");
        ASSERT_NE(fp, nullptr);
        std::fputs(c.file, fp);
        std::fclose(fp);
        // A current gid left by the previous round could otherwise make this one pass.
        unlink("/tmp/next_gid.id.2668");
        PYLIBBDB table = YLIBCBdbOpen("/tmp/next_gid.id.2668", O_RDWR | O_CREAT, 1);
        ASSERT_NE(table, nullptr);
        for (uint32_t g : {0u, 100u, 65536u, 70001u}) {
            char key[17];
            std::snprintf(key, sizeof key, "%016u", g);
            ASSERT_EQ(YLIBCBdbSet(table, key, sizeof key, "G", 2), 0);
        }
        ASSERT_EQ(GroupDBNextGidBuild(table, "/tmp/group_fixture"), 0);
        void *data = nullptr;
        size_t cb = 0;
        ASSERT_EQ(YLIBCBdbGet(table, "#CURRENT_GID", 12, &data, &cb), 0);
        int32_t v = 0;
        // The size is checked first because the copy below reads exactly that many bytes.
        ASSERT_EQ(cb, sizeof v);
        std::memcpy(&v, data, sizeof v);
        YLIBCBdbFree(data);
        EXPECT_EQ(v, c.current);
        YLIBCBdbClose(table);
    }
}

}  // namespace
