/*
 * Checks a key and value store kept in fixed slots behind a header that holds a magic text, a
 * version and a count of live pairs. Each test writes a complete store image to the path below,
 * calls the library by group path or through the operations table that an open fills, and then
 * compares results and, for most calls, the raw bytes left behind. The count covers live slots
 * only, so a walk passes over free ones and ends once it has met that many live pairs. The tests
 * share the one store path, and each writes the image it needs before using it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

#include "testing/support/compare/byte_compare.h"
#include "testing/support/fixtures/storage.h"
#include "testing/support/root/fixture.h"
#include "ylib_error.h"
#include "ylib_hash.h"
#include "zelk_pool_meta.h"

namespace {

using namespace ylib_testing;

const char kGroup[] = "/dev/vg1";
// Has to stay the group path plus the store's name: the library is given only the group, and the
// open must report this joined path in szPath.
const char kStore[] = "/dev/vg1/zelk_vg_reserved_area";

void writeStore(const std::string &image) { ylib_testing::writeFile(kStore, image); }
std::string storeBytes() { return ylib_testing::readFile(kStore); }

// The key text that marks a slot as free. Such a slot still takes up its place but is left out of
// the count, so A, free, C is an image of three slots with count 2.
const std::string kFree = "@deleted";

// Looking for C with count 2 meets A as the first live pair, passes the free slot and finds C as
// the second. With A, C, E and the same count the walk ends after C, so E is not found. Not found
// also returns 0 and leaves the buffer alone, so a caller must preset the buffer to notice it.
TEST(PoolMeta, LookupsStopAfterTheLiveCountAndPassOverFreeSlots)
{
    const std::string fullKey(1024, 'k'); // a key field without its NUL
    // A full field is read as if its last byte were the NUL, so 1024 stored bytes match a search
    // key of 1023.
    const std::string keptKey(1023, 'k');
    struct Case {
        const char *name;
        std::string image;
        const char *key;   // by key when given
        const char *value; // else by value
        const char *want;  // nullptr: not found, the buffer stays
    } cases[] = {
        {"count 0 with stale slots", poolMetaImage({{"volume_1", "stale"}}, 0), "volume_1", nullptr,
         nullptr},
        {"live, free, live: the third slot", poolMetaImage({{"A", "a"}, {kFree, "b"}, {"C", "c"}}, 2),
         "C", nullptr, "c"},
        {"by value", poolMetaImage({{"A", "a"}, {kFree, "b"}, {"C", "c"}}, 2), nullptr, "c", "C"},
        {"a free slot's old value", poolMetaImage({{"A", "a"}, {kFree, "b"}, {"C", "c"}}, 2), nullptr,
         "b", nullptr},
        {"a slot after the count", poolMetaImage({{"A", "a"}, {"C", "c"}, {"E", "e"}}, 2), "E",
         nullptr, nullptr},
        {"the first of two equal keys", poolMetaImage({{"A", "a1"}, {"A", "a2"}}, 2), "A", nullptr,
         "a1"},
        {"a key field without NUL ends inside it", poolMetaImage({{fullKey, "v"}}, 1),
         keptKey.c_str(), nullptr, "v"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeStore(c.image);
        char buf[64] = "-";
        // The answer is the other half of the pair: a search by key copies out the value, and a
        // search by value copies out the key.
        const POOL_META_PAIR pair {c.key, c.value};
        EXPECT_EQ(ZELKSpacePoolMetaGet(kGroup, &pair, buf, sizeof buf), 0);
        EXPECT_STREQ(buf, c.want != nullptr ? c.want : "-");
        EXPECT_EQ(firstDifference(storeBytes(), c.image), "");
    }

    // The value is cut to the buffer, which still ends with its NUL.
    writeStore(poolMetaImage({{"iscsi_1", "iqn.2026-12.lun"}}, 1));
    char small[5] = "";
    const POOL_META_PAIR byKey {"iscsi_1", nullptr};
    EXPECT_EQ(ZELKSpacePoolMetaGet(kGroup, &byKey, small, sizeof small), 0);
    EXPECT_STREQ(small, "iqn.");
}

TEST(PoolMeta, EnumSetsEveryLivePairInSlotOrder)
{
    writeStore(poolMetaImage({{"volume_1", "one"}, {kFree, "gone"}, {"volume_2", "two"},
                           {"volume_1", "again"}, {"volume_3", "past the count"}},
                          3));
    PYLIBSZHASH hash = YLIBCSzHashAlloc(512);
    ASSERT_NE(hash, nullptr);
    // What the caller's hash held before stays beside the store's pairs.
    ASSERT_GE(YLIBCSzHashSetValue(&hash, "iscsi_9", "held"), 0);
    EXPECT_EQ(ZELKSpacePoolMetaEnum(kGroup, &hash), 0);
    // Three items from two sources: iscsi_9 was there before, and the three live slots add only
    // volume_1 and volume_2 because volume_1 occurs twice. A lookup by key would return the first
    // of the two, while the enumeration ends with the last.
    EXPECT_EQ(hash->nItem, 3);
    EXPECT_STREQ(YLIBCSzHashGetValue(hash, "iscsi_9"), "held");
    EXPECT_STREQ(YLIBCSzHashGetValue(hash, "volume_1"), "again"); // the later slot wins
    EXPECT_STREQ(YLIBCSzHashGetValue(hash, "volume_2"), "two");
    EXPECT_EQ(YLIBCSzHashGetValue(hash, "volume_3"), nullptr);

    // Count 0: nothing is read, the hash stays empty.
    YLIBCSzHashClear(hash);
    writeStore(poolMetaImage({{"volume_1", "stale"}}, 0));
    EXPECT_EQ(ZELKSpacePoolMetaEnum(kGroup, &hash), 0);
    EXPECT_EQ(hash->nItem, 0);
    YLIBCSzHashFree(hash);
}

// Add walks from slot 0 and takes the first free slot, or the one after the last live pair. It
// looks for an equal key only on that way: with A, free, C, adding A is refused, but adding C
// fills slot 1 and leaves two slots with that key and count 3. Delete overwrites the key with the
// free mark and lowers the count, keeping the value bytes. Each step writes its own starting
// image, so steps do not depend on their order.
TEST(PoolMeta, ChangesWriteTheSlotAndTheCount)
{
    // Each step: the store before, the change, its result, the store after.
    struct Step {
        const char *name;
        std::string before;
        enum { Add, Set, Delete } op;
        const char *key;
        const char *value;
        // Set returns 1 when it replaced a value and 0 when the key is absent. Delete returns 0 in
        // both cases, so its result does not tell whether a pair was removed.
        int result;
        std::string after;
    } steps[] = {
        {"add to count 0 writes slot 0", poolMetaImage({{"X", "x"}, {"Y", "y"}}, 0), Step::Add, "A",
         "a", 0, poolMetaImage({{"A", "a"}, {"Y", "y"}}, 1)},
        {"set replaces the value only", poolMetaImage({{"A", "a"}, {"Y", "y"}}, 1), Step::Set, "A",
         "a2", 1, poolMetaImage({{"A", "a2"}, {"Y", "y"}}, 1)},
        {"set of an absent key", poolMetaImage({{"A", "a"}}, 1), Step::Set, "Q", "q", 0,
         poolMetaImage({{"A", "a"}}, 1)},
        {"delete frees the slot, its value stays", poolMetaImage({{"A", "a2"}, {"Y", "y"}}, 1),
         Step::Delete, "A", nullptr, 0, poolMetaImage({{kFree, "a2"}, {"Y", "y"}}, 0)},
        {"add after the last was removed", poolMetaImage({{kFree, "a2"}, {"Y", "y"}}, 0), Step::Add,
         "B", "b", 0, poolMetaImage({{"B", "b"}, {"Y", "y"}}, 1)},
        {"add reuses the free slot", poolMetaImage({{"A", "a"}, {kFree, "old"}, {"C", "c"}}, 2),
         Step::Add, "D", "d", 0, poolMetaImage({{"A", "a"}, {"D", "d"}, {"C", "c"}}, 3)},
        {"a key after the free slot is not seen",
         poolMetaImage({{"A", "a"}, {kFree, "old"}, {"C", "c"}}, 2), Step::Add, "C", "c2", 0,
         poolMetaImage({{"A", "a"}, {"C", "c2"}, {"C", "c"}}, 3)},
        {"a key before the free slot is refused",
         poolMetaImage({{"A", "a"}, {kFree, "old"}, {"C", "c"}}, 2), Step::Add, "A", "a2", -1,
         poolMetaImage({{"A", "a"}, {kFree, "old"}, {"C", "c"}}, 2)},
        {"add appends after count live slots", poolMetaImage({{"A", "a"}}, 1), Step::Add, "B", "b",
         0, poolMetaImage({{"A", "a"}, {"B", "b"}}, 2)},
        {"delete of the third slot", poolMetaImage({{"A", "a"}, {kFree, "b"}, {"C", "c"}}, 2),
         Step::Delete, "C", nullptr, 0, poolMetaImage({{"A", "a"}, {kFree, "b"}, {kFree, "c"}}, 1)},
        {"delete of an absent key", poolMetaImage({{"A", "a"}, {kFree, "b"}}, 1), Step::Delete, "B",
         nullptr, 0, poolMetaImage({{"A", "a"}, {kFree, "b"}}, 1)},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        writeStore(s.before);
        // Cleared so that the code checked after a refused change was set by this step and not by
        // an earlier one.
        YLIBCErrorSetCode(0);
        if (s.op == Step::Delete) {
            EXPECT_EQ(ZELKSpacePoolMetaDelete(kGroup, s.key), s.result);
        } else {
            POOL_META meta {};
            POOL_META_OPS ops {};
            // The open fills the table whose function pointers are called below, so the test must
            // stop here if it fails.
            ASSERT_EQ(ZELKSpacePoolMetaOpen(kGroup, ZELK_POOL_META_READ_WRITE, &meta, &ops), 0);
            EXPECT_STREQ(meta.szPath, kStore);
            const int rc = s.op == Step::Add ? ops.pfnAdd(&meta, s.key, s.value)
                                             : ops.pfnSet(&meta, s.key, s.value);
            EXPECT_EQ(rc, s.result);
            if (rc < 0) {
                EXPECT_EQ(YLIBCErrorGetCode(), ZELK_POOL_META_ERR);
            }
            SpacePoolMetaClose(&meta);
            EXPECT_EQ(meta.fd, -1);
        }
        const std::string bytes = storeBytes();
        EXPECT_EQ(firstDifference(bytes, s.after), "");
        EXPECT_EQ(ylib_testing::hex(bytes.substr(68, 4)), ylib_testing::hex(s.after.substr(68, 4)));
    }
}

TEST(PoolMeta, BadHeadersShortStoresAndBadArgumentsFail)
{
    ylib_testing::SyslogCapture log;
    struct Case {
        const char *name;
        std::string image;
        int code; // the error code the open leaves; 0: none asked for
    } cases[] = {
        {"bad magic", poolMetaImage({{"A", "a"}}, 1, "ZELKORAN_POOL_META_SUPER_BLOCX"),
         ZELK_POOL_META_ERR},
        {"version 2", poolMetaImage({{"A", "a"}}, 1, "ZELKORAN_POOL_META_SUPER_BLOCK", 2),
         ZELK_POOL_META_ERR},
        {"a short header", poolMetaImage({}, 1).substr(0, 70), 0},
        {"count past the last slot", poolMetaImage({{"A", "a"}, {"B", "b"}}, 3), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeStore(c.image);
        char buf[16] = "-";
        // Z is in none of the images, so the lookup cannot end early on a match. With two slots
        // and count 3 it passes A and B, still expects a live pair and runs into the end of the
        // store, which is an error and not the plain 0 of an absent key.
        const POOL_META_PAIR pair {"Z", nullptr};
        YLIBCErrorSetCode(0);
        EXPECT_EQ(ZELKSpacePoolMetaGet(kGroup, &pair, buf, sizeof buf), -1);
        if (c.code != 0) {
            EXPECT_EQ(YLIBCErrorGetCode(), c.code);
        }
        EXPECT_STREQ(buf, "-");
        // A failed enumeration leaves the caller's hash as it was, also when
        // it read live slots before the store ended.
        PYLIBSZHASH hash = YLIBCSzHashAlloc(512);
        ASSERT_GE(YLIBCSzHashSetValue(&hash, "iscsi_9", "held"), 0);
        EXPECT_EQ(ZELKSpacePoolMetaEnum(kGroup, &hash), -1);
        EXPECT_EQ(hash->nItem, 1);
        EXPECT_STREQ(YLIBCSzHashGetValue(hash, "iscsi_9"), "held");
        EXPECT_EQ(YLIBCSzHashGetValue(hash, "A"), nullptr);
        YLIBCSzHashFree(hash);
        EXPECT_EQ(ZELKSpacePoolMetaDelete(kGroup, "Z"), -1);
        EXPECT_EQ(firstDifference(storeBytes(), c.image), "");
    }
    EXPECT_TRUE(log.waitFor("failed to init pool meta operators, version: 2"));
    EXPECT_TRUE(log.waitFor("bad magic number: ZELKORAN_POOL_META_SUPER_BLOCX"));
    EXPECT_TRUE(log.waitFor("failed to read meta from /dev/vg1/zelk_vg_reserved_area"));
    // A group without a store: nothing is created.
    const POOL_META_PAIR pair {"A", nullptr};
    char buf[16] = "";
    EXPECT_EQ(ZELKSpacePoolMetaGet("/dev/vg2", &pair, buf, sizeof buf), -1);
    EXPECT_EQ(ZELKSpacePoolMetaDelete("/dev/vg2", "A"), -1);
    EXPECT_NE(::access("/dev/vg2/zelk_vg_reserved_area", F_OK), 0);

    // Bad arguments, and texts a field cannot hold, are refused untouched.
    writeStore(poolMetaImage({{"A", "a"}}, 1));
    const POOL_META_PAIR neither {nullptr, nullptr};
    PYLIBSZHASH none = nullptr;
    POOL_META meta {};
    POOL_META_OPS ops {};
    ASSERT_EQ(ZELKSpacePoolMetaOpen(kGroup, ZELK_POOL_META_READ_WRITE, &meta, &ops), 0);
    // One byte too many: a field has 1024 bytes including the NUL, so 1023 characters is the
    // longest text it takes.
    const std::string tooLong(1024, 'x');
    // The calls run here, in order from top to bottom, while the list is being built; the loop
    // further down only looks at the saved results. The store must therefore stay open until the
    // list is complete.
    const std::vector<std::pair<const char *, int>> refused = {
        {"get without key or value", ZELKSpacePoolMetaGet(kGroup, &neither, buf, sizeof buf)},
        {"get into no room", ZELKSpacePoolMetaGet(kGroup, &pair, buf, 0)},
        {"get without a group", ZELKSpacePoolMetaGet(nullptr, &pair, buf, sizeof buf)},
        {"enum without a hash", ZELKSpacePoolMetaEnum(kGroup, &none)},
        {"delete without a key", ZELKSpacePoolMetaDelete(kGroup, nullptr)},
        {"open without a table", ZELKSpacePoolMetaOpen(kGroup, 0, &meta, nullptr)},
        {"a key of 1024 bytes", ops.pfnAdd(&meta, tooLong.c_str(), "v")},
        {"a value of 1024 bytes", ops.pfnSet(&meta, "A", tooLong.c_str())},
        {"the free slot's key", ops.pfnAdd(&meta, kFree.c_str(), "v")},
    };
    SpacePoolMetaClose(&meta);
    for (const auto &[name, rc] : refused) {
        SCOPED_TRACE(name);
        EXPECT_EQ(rc, -1);
    }
    // Read once after all the refusals, so it shows the code left at the end and not one for each
    // call.
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    EXPECT_EQ(firstDifference(storeBytes(), poolMetaImage({{"A", "a"}}, 1)), "");
    // A closed store is refused by every operation.
    EXPECT_EQ(ops.pfnRemove(&meta, "A"), -1);
    // Called directly and not through the table, so it has to notice the closed store by itself.
    EXPECT_EQ(SpacePoolMetaHeaderSet(&meta), -1);
}

} // namespace
