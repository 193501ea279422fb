#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ylib_error.h"
#include "ylib_hash.h"
#include "ylib_list.h"

namespace {

std::vector<std::string> Keys(const YLIBSZHASH *h)
{
    PYLIBSZLIST l = YLIBCSzListAlloc(0);
    const int n = YLIBCSzHashEnumKey(h, &l);
    std::vector<std::string> v;
    for (int i = 0; i < l->nItem; ++i)
        v.push_back(YLIBCSzListGet(l, i));
    YLIBCSzListFree(l);
    EXPECT_EQ(n, static_cast<int>(v.size()));
    return v;
}

// Home buckets worked out by hand: the key's bytes as big-endian 32-bit words,
// the last one padded with zero bytes, summed modulo 2^32, modulo the bucket
// count. "\xff..." shows that bytes count unsigned.
TEST(SzHash, HomeBucketOfEachKeyIsTheBigEndianWordSum)
{
    struct Row {
        const char *key;
        int bucket31;
        int bucket119;
    } rows[] = {
        {"", 0, 0},          {"a", 2, 97},          {"ab", 12, 76},      {"abc", 29, 73},
        {"abcd", 5, 54},     {"abcde", 9, 36},      {"key", 30, 23},     {"b", 18, 98},
        {"volume1", 4, 101}, {"Admin", 9, 13},      {"00001234", 5, 54}, {"\xff\xff\xff\xff\xff", 18, 16},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.key);
        PYLIBSZHASH h = YLIBCSzHashAlloc(0);
        ASSERT_EQ(h->nBucket, 31);
        EXPECT_EQ(YLIBCSzHashSetValue(&h, r.key, "v"), r.bucket31);
        YLIBCSzHashFree(h);
        h = YLIBCSzHashAllocEx(119, 512);
        EXPECT_EQ(YLIBCSzHashSetValue(&h, r.key, "v"), r.bucket119);
        EXPECT_STREQ(YLIBCSzHashGetValue(h, r.key), "v");
        YLIBCSzHashFree(h);
    }
}

TEST(SzHash, CollisionsProbeOnAndEnumerationFollowsBucketOrder)
{
    // Insertion order, the bucket each key ends in (home bucket, or the next
    // bucket without a key, wrapping past 30 to 0).
    struct Row {
        const char *key;
        int bucket;
    } rows[] = {
        {"abcd", 5},  {"00001234", 6}, {"b", 18},  {"a", 2},      {"key", 30},   {"abc", 29},
        {"ab", 12},   {"zz", 26},      {"user", 17}, {"group", 23}, {"share", 28}, {"x", 0},
    };
    PYLIBSZHASH h = YLIBCSzHashAlloc(0);
    for (const Row &r : rows) {
        SCOPED_TRACE(r.key);
        EXPECT_EQ(YLIBCSzHashSetValue(&h, r.key, (std::string("v-") + r.key).c_str()), r.bucket);
    }
    EXPECT_EQ(h->nItem, 12);
    EXPECT_EQ(Keys(h), (std::vector<std::string>{"x", "a", "abcd", "00001234", "ab", "user", "b", "group", "zz",
                                                  "share", "abc", "key"}));
    for (const Row &r : rows)
        EXPECT_EQ(std::string(YLIBCSzHashGetValue(h, r.key)), std::string("v-") + r.key);
    EXPECT_EQ(YLIBCSzHashGetValue(h, "absent"), nullptr);

    // A removed bucket does not end a probe: "x" probed past 29 and 30.
    EXPECT_STREQ(YLIBCSzHashRemoveKey(h, "key"), "v-key");
    EXPECT_STREQ(YLIBCSzHashGetValue(h, "x"), "v-x");
    EXPECT_EQ(YLIBCSzHashRemoveKey(h, "key"), nullptr);
    // A removed home bucket is not reused by its own key coming back.
    EXPECT_STREQ(YLIBCSzHashRemoveKey(h, "abcd"), "v-abcd");
    EXPECT_EQ(YLIBCSzHashSetValue(&h, "abcd", "again"), 7);
    EXPECT_STREQ(YLIBCSzHashGetValue(h, "00001234"), "v-00001234");
    // The next key homed at 29 takes the first keyless bucket after it.
    EXPECT_EQ(YLIBCSzHashSetValue(&h, "az", "29"), 30);
    EXPECT_EQ(h->nItem, 12);
    YLIBCSzHashFree(h);
}

TEST(SzHash, GrowsAtThreeQuartersAndKeepsEveryPair)
{
    PYLIBSZHASH h = YLIBCSzHashAlloc(0);
    for (int i = 0; i < 24; ++i)
        ASSERT_GE(YLIBCSzHashSetValue(&h, ("k" + std::to_string(i)).c_str(), ("k" + std::to_string(i + 24)).c_str()),
                  0);
    EXPECT_EQ(h->nBucket, 31);
    // The 25th key, its text taken from inside the block that is rebuilt.
    ASSERT_GE(YLIBCSzHashSetValue(&h, YLIBCSzHashGetValue(h, "k0"), "v"), 0);
    EXPECT_EQ(h->nBucket, 119);
    EXPECT_STREQ(YLIBCSzHashGetValue(h, "k24"), "v");
    for (int i = 0; i < 24 * 4; ++i)
        ASSERT_GE(YLIBCSzHashSetValue(&h, ("k" + std::to_string(i)).c_str(), ("value " + std::to_string(i)).c_str()),
                  0);
    EXPECT_EQ(h->nBucket, 471);
    EXPECT_EQ(h->nItem, 96);
    for (int i = 0; i < 96; ++i)
        ASSERT_STREQ(YLIBCSzHashGetValue(h, ("k" + std::to_string(i)).c_str()), ("value " + std::to_string(i)).c_str());
    YLIBCSzHashFree(h);
}

TEST(SzHash, ValuesShorterInPlaceLongerInNewSpace)
{
    PYLIBSZHASH h = YLIBCSzHashAlloc(0);
    EXPECT_EQ(h->cbStrArea, 512);
    YLIBCSzHashSetValue(&h, "key", "a value");
    const int used = h->cbFree;
    EXPECT_EQ(used, 512 - 4 - 8);
    YLIBCSzHashSetValue(&h, "key", "short");
    EXPECT_EQ(h->cbFree, used);
    YLIBCSzHashSetValue(&h, "key", "a longer value");
    EXPECT_EQ(h->cbFree, used - 15);
    EXPECT_STREQ(YLIBCSzHashGetValue(h, "key"), "a longer value");

    // A string area too small is rebuilt larger, the bucket count kept.
    const std::string big(600, 'v');
    EXPECT_EQ(YLIBCSzHashSetValue(&h, "big", big.c_str()), 29);
    EXPECT_EQ(h->nBucket, 31);
    EXPECT_GT(h->cbStrArea, 512 + 600);
    EXPECT_EQ(YLIBCSzHashGetValue(h, "big"), big);
    EXPECT_STREQ(YLIBCSzHashGetValue(h, "key"), "a longer value");
    YLIBCSzHashFree(h);
}

TEST(SzHash, ValueTakenFromTheSameHashSurvivesTheBlockMoving)
{
    PYLIBSZHASH h = YLIBCSzHashAlloc(0);
    YLIBCSzHashSetValue(&h, "k0", "first value");
    for (int i = 1; i < 200; ++i) {
        const std::string prev = "k" + std::to_string(i - 1);
        // Both the key's and the value's text come from inside the block.
        ASSERT_GE(YLIBCSzHashSetValue(&h, ("k" + std::to_string(i)).c_str(), YLIBCSzHashGetValue(h, prev.c_str())), 0);
    }
    EXPECT_GT(h->nBucket, 119);
    YLIBCSzHashSetValue(&h, "k5", (std::string(YLIBCSzHashGetValue(h, "k5")) + " and more").c_str());
    for (int i = 0; i < 200; ++i) {
        const std::string k = "k" + std::to_string(i);
        ASSERT_STREQ(YLIBCSzHashGetValue(h, k.c_str()), i == 5 ? "first value and more" : "first value");
    }
    // Re-setting a key from its own bucket's key text.
    const int at = YLIBCSzHashSetValue(&h, "k7", "x");
    ASSERT_GE(at, 0);
    EXPECT_GE(YLIBCSzHashSetValue(&h, h->bucket[at].key, h->bucket[at].key), 0);
    EXPECT_STREQ(YLIBCSzHashGetValue(h, "k7"), "k7");
    YLIBCSzHashFree(h);
}

TEST(SzHash, ClearEmptiesAndNullArgumentsFailQuietly)
{
    PYLIBSZHASH h = YLIBCSzHashAlloc(2000);
    EXPECT_EQ(h->cbStrArea, 2000);
    for (const char *k : {"a", "b", "c"})
        YLIBCSzHashSetValue(&h, k, "1");
    YLIBCSzHashClear(h);
    EXPECT_EQ(h->nItem, 0);
    EXPECT_EQ(h->cbFree, 2000);
    EXPECT_EQ(YLIBCSzHashGetValue(h, "a"), nullptr);
    EXPECT_EQ(YLIBCSzHashEnumKey(h, nullptr), 0);
    // Bucket 18, b's home, is now a removed bucket: not reused, b goes on to 19.
    EXPECT_EQ(YLIBCSzHashSetValue(&h, "b", "2"), 19);
    EXPECT_STREQ(YLIBCSzHashGetValue(h, "b"), "2");
    EXPECT_EQ(YLIBCSzHashEnumKey(h, nullptr), 1);

    YLIBCErrorSetCode(0);
    EXPECT_EQ(YLIBCSzHashSetValue(&h, nullptr, "v"), -1);
    EXPECT_EQ(YLIBCSzHashSetValue(&h, "k", nullptr), -1);
    EXPECT_EQ(YLIBCSzHashSetValue(nullptr, "k", "v"), -1);
    EXPECT_EQ(YLIBCSzHashGetValue(nullptr, "k"), nullptr);
    EXPECT_EQ(YLIBCSzHashRemoveKey(h, nullptr), nullptr);
    EXPECT_EQ(YLIBCSzHashEnumKey(nullptr, nullptr), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0);
    EXPECT_EQ(YLIBCSzHashAllocEx(1, 512), nullptr);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    YLIBCSzHashFree(h);
    YLIBCSzHashFree(nullptr);
}

} // namespace
