/*
 * Checks string helpers that trim, split, replace, change case, escape, join and format, together
 * with the calls that grow a heap block. Most tests send a table of rows through one call and
 * compare its result, the text it leaves and, for refused input, the library's error code. That
 * code outlives the call that set it, so it is usually put back to 0 first; an older failure could
 * otherwise satisfy the check. Lists and blocks are passed by address or returned, since growing
 * may move them, and are freed through the latest pointer.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "testing/support/compare/list_items.h"
#include "ylib_error.h"
#include "ylib_list.h"
#include "ylib_mem.h"
#include "ylib_string.h"

namespace {

// Blanks go first, then a single pair of quotes. Blanks inside the quotes survive, a lone quote is
// kept as text, and two nested pairs lose only the outer one. The result is the length of what
// remains.
TEST(StrTrimSpace, BlanksAndOnePairOfQuotes)
{
    struct Row {
        const char *in;
        const char *out;
        int len;
    } rows[] = {
        {" \t\r\n ", "", 0},
        {"  \" a b \"  ", " a b ", 5},
        {"\"\"", "", 0},
        {"\"", "\"", 1},
        {"\"\"x\"\"", "\"x\"", 3},
        {"\tkey value\n", "key value", 9},
        {"x", "x", 1},
        {"", "", 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.in);
        std::string inPlace = r.in;
        // A null output trims in place, and so does passing the source itself, as the next block
        // does.
        EXPECT_EQ(YLIBCStrTrimSpace(inPlace.data(), nullptr), r.len);
        EXPECT_STREQ(inPlace.c_str(), r.out);
        std::string same = r.in;
        EXPECT_EQ(YLIBCStrTrimSpace(same.data(), same.data()), r.len);
        EXPECT_STREQ(same.c_str(), r.out);
        std::string src = r.in;
        // The '#' filling makes sure a terminator found in the output was written by the call.
        // Trimming never lengthens text, so the source size plus one is enough.
        std::vector<char> out(src.size() + 1, '#');
        EXPECT_EQ(YLIBCStrTrimSpace(src.data(), out.data()), r.len);
        EXPECT_STREQ(out.data(), r.out);
        EXPECT_EQ(src, r.in);
    }
    char text[] = "  abc  ";
    YLIBCErrorSetCode(0);
    // An output that starts inside the source is refused. The array has 8 bytes, so text + 7 is
    // its terminator, the last address that still overlaps.
    EXPECT_EQ(YLIBCStrTrimSpace(text, text + 1), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    EXPECT_EQ(YLIBCStrTrimSpace(text, text + 7), -1);
    EXPECT_EQ(YLIBCStrTrimSpace(nullptr, nullptr), -1);
}

// The sep form returns an item for each gap between delimiters, so "a,,b" gives three and an empty
// text gives one empty item. The tok form drops empty items, so ",," gives none. Both return the
// number of items.
TEST(StrSplit, TokensPairsAndNonEmptyTokens)
{
    struct Row {
        const char *name;
        int (*fn)(const char *, const char *, PYLIBSZLIST *);
        const char *in;
        const char *delim;
        int want;
        std::vector<std::string> items;
    } rows[] = {
        {"sep keeps empty", YLIBCStrSep, "a,,b", ",", 3, {"a", "", "b"}},
        {"sep of empty", YLIBCStrSep, "", ",", 1, {""}},
        {"sep two delimiters", YLIBCStrSep, "a b:c", " :", 3, {"a", "b", "c"}},
        {"tok skips empty", YLIBCStrTok, "a,,b,", ",", 2, {"a", "b"}},
        {"tok of delimiters", YLIBCStrTok, ",,", ",", 0, {}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        PYLIBSZLIST l = YLIBCSzListAlloc(0);
        EXPECT_EQ(r.fn(r.in, r.delim, &l), r.want);
        EXPECT_EQ(ylib_testing::listItems(l), r.items);
        YLIBCSzListFree(l);
    }
    EXPECT_EQ(YLIBCStrSep("a", ",", nullptr), -1);

    // The line is cut at the first '=', so "k = v = w" keeps "v = w" as its value. Both sides are
    // then trimmed like StrTrimSpace, quotes included. An empty value is accepted but an empty key
    // is not, and a refused line adds nothing to the list.
    struct PairRow {
        const char *line;
        int want;
        std::vector<std::string> items;
    } pairs[] = {
        {"k = v = w", 0, {"k", "v = w"}},
        {" \"name\" = \" quoted value \"", 0, {"name", " quoted value "}},
        {"k=", 0, {"k", ""}},
        {"no pair", -1, {}},
        {" = v", -1, {}},
    };
    for (const PairRow &p : pairs) {
        SCOPED_TRACE(p.line);
        PYLIBSZLIST l = YLIBCSzListAlloc(0);
        YLIBCErrorSetCode(0);
        EXPECT_EQ(YLIBCStrSepPair(p.line, &l), p.want);
        EXPECT_EQ(ylib_testing::listItems(l), p.items);
        if (p.want < 0) {
            EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
        }
        YLIBCSzListFree(l);
    }

    char line[] = ",,one,,two";
    // rest carries the position from one call to the next, so it must not be reset between them.
    // Once the text is used up, further calls keep returning null, which lets a loop stop on it.
    char *rest = line;
    EXPECT_STREQ(YLIBCStrSepNonEmpty(&rest, ","), "one");
    EXPECT_STREQ(YLIBCStrSepNonEmpty(&rest, ","), "two");
    EXPECT_EQ(YLIBCStrSepNonEmpty(&rest, ","), nullptr);
    EXPECT_EQ(YLIBCStrSepNonEmpty(&rest, ","), nullptr);
}

// The result is 1 after a replacement, 0 when the old text is absent and -1 on failure.
TEST(StrReplace, FirstOccurrenceWithinTheSize)
{
    struct Row {
        const char *name;
        const char *in;
        const char *oldText;
        const char *newText;
        bool toOut;
        // The capacity counts the terminator: "aYYb" needs 5 bytes and "three two" needs 10. One
        // byte less fails, leaving the in-place text as it was and the separate buffer empty.
        int size;
        int want;
        const char *result;
        int code;
    } rows[] = {
        {"in place grows", "aXb", "X", "YY", false, 5, 1, "aYYb", 0},
        {"in place too small", "aXb", "X", "YY", false, 4, -1, "aXb", YLIB_ERR_BUFFER_SMALL},
        {"first only", "XaX", "X", "", false, 4, 1, "aX", 0},
        {"absent", "abc", "X", "Y", false, 4, 0, "abc", 0},
        {"into a buffer", "one two", "one", "three", true, 10, 1, "three two", 0},
        {"into a small buffer", "one two", "one", "three", true, 9, -1, "", YLIB_ERR_BUFFER_SMALL},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // Both arrays are larger than any size in the table, so a refusal comes from the size
        // passed and not from the real storage.
        char buf[32] = {};
        char out[32] = {};
        std::strcpy(buf, r.in);
        YLIBCErrorSetCode(0);
        EXPECT_EQ(YLIBCStrReplace(buf, r.oldText, r.newText, r.toOut ? out : nullptr, r.size), r.want);
        EXPECT_STREQ(r.toOut ? out : buf, r.result);
        if (r.code) {
            EXPECT_EQ(YLIBCErrorGetCode(), r.code);
        }
    }
    char text[] = "keep-this-";
    EXPECT_EQ(YLIBCStrRemoveSub(text, "this", nullptr, sizeof text), 1);
    EXPECT_STREQ(text, "keep--");
    EXPECT_EQ(YLIBCStrReplace(text, nullptr, "", nullptr, 8), -1);

    char upper[] = "MiXeD 1";
    char lower[8];
    // The return value is the buffer that holds the result: lower here, upper for the in-place
    // call below. Seven characters need 8 bytes, so a size of 7 yields null.
    EXPECT_EQ(YLIBCStrCaseLower(upper, 0, lower, sizeof lower), lower);
    EXPECT_STREQ(lower, "mixed 1");
    EXPECT_EQ(YLIBCStrCaseLower(upper, 0, lower, 7), nullptr);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BUFFER_SMALL);
    EXPECT_EQ(YLIBCStrCaseLower(upper, 0, nullptr, 0), upper);
    EXPECT_STREQ(upper, "mixed 1");
}

// A colon becomes ";," and a semicolon becomes ";;", so encoded text holds no colon and decoding
// is unambiguous.
TEST(StrColon, EscapesAndUnescapesWithinTheSize)
{
    struct Row {
        const char *plain;
        const char *encoded;
    } rows[] = {{"a:b;c", "a;,b;;c"}, {"", ""}, {"::", ";,;,"}, {"plain", "plain"}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.plain);
        char enc[32], dec[32];
        const int n = static_cast<int>(std::strlen(r.encoded));
        // n + 1 is the exact fit for the encoded text. The first row encodes to 7 characters and
        // needs 8 bytes, which is why a size of 7 fails further down.
        EXPECT_EQ(YLIBCStrEncodeColon(r.plain, enc, n + 1), n);
        EXPECT_STREQ(enc, r.encoded);
        EXPECT_EQ(YLIBCStrDecodeColon(enc, dec, n + 1), static_cast<int>(std::strlen(r.plain)));
        EXPECT_STREQ(dec, r.plain);
    }
    char buf[16];
    YLIBCErrorSetCode(0);
    EXPECT_EQ(YLIBCStrEncodeColon("a:b;c", buf, 7), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BUFFER_SMALL);
    EXPECT_EQ(YLIBCStrDecodeColon("a;xb", buf, sizeof buf), 1); // a lone ";" ends the text
    EXPECT_STREQ(buf, "a");
    EXPECT_EQ(YLIBCStrDecodeColon("ab;", buf, sizeof buf), 2);
    EXPECT_EQ(YLIBCStrDecodeColon("abcd", buf, 3), -1);
    // Encoding can make text longer than its source, and writing over its own input is refused.
    EXPECT_EQ(YLIBCStrEncodeColon(buf, buf, sizeof buf), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
}

TEST(StrJoin, SkipsNullEntriesAndGrowsTheBuffer)
{
    const char *parts[] = {"a", nullptr, "b"};
    char *buf = nullptr;
    int cb = 0;
    ASSERT_EQ(YLIBStrJoin(parts, 3, ",", &buf, &cb), 0);
    EXPECT_STREQ(buf, "a,b");
    // The size counts a separator after each joined entry, the last included, plus the terminator:
    // (1+1) + (1+1) + 1 = 5. For the next call it is (5+3) + (6+3) + (5+3) + 1 = 26.
    EXPECT_EQ(cb, 5);
    const char *more[] = {"first", "second", "third"};
    ASSERT_EQ(YLIBStrJoin(more, 3, " + ", &buf, &cb), 0);
    EXPECT_STREQ(buf, "first + second + third");
    EXPECT_EQ(cb, 26);
    // A shorter result reuses the block, and the recorded size stays at 26.
    ASSERT_EQ(YLIBStrJoin(parts, 1, ", ", &buf, &cb), 0);
    EXPECT_STREQ(buf, "a");
    EXPECT_EQ(cb, 26);

    const char *none[] = {nullptr, nullptr};
    YLIBCErrorSetCode(0);
    // With no entry left after skipping nulls the join fails instead of giving an empty text. A
    // count of 0 fails too, as does an existing block whose recorded size is 0.
    EXPECT_EQ(YLIBStrJoin(none, 2, ",", &buf, &cb), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    EXPECT_EQ(YLIBStrJoin(parts, 0, ",", &buf, &cb), -1);
    int zero = 0;
    EXPECT_EQ(YLIBStrJoin(parts, 3, ",", &buf, &zero), -1);
    std::free(buf);
}

TEST(StrFormat, GrowsUntilTheTextFits)
{
    const std::string longText(300, 'x');
    char *s = YLIBCStrGet("<%s> %d", longText.c_str(), 42);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(s), "<" + longText + "> 42");
    YLIBCStrFree(s);

    size_t cb = 4;
    size_t len = 0;
    char *buf = static_cast<char *>(std::malloc(cb));
    // "abc-def" needs 8 bytes, so the 4-byte block has to grow. buf must take the returned pointer
    // because the old one may no longer be valid. len leaves out the terminator, cb does not.
    buf = YLIBCStrSet(buf, &cb, &len, "%s-%s", "abc", "def");
    ASSERT_NE(buf, nullptr);
    EXPECT_STREQ(buf, "abc-def");
    EXPECT_EQ(len, 7u);
    EXPECT_EQ(cb, 8u);
    buf = YLIBCStrSet(buf, &cb, &len, "%d", 5);
    EXPECT_STREQ(buf, "5");
    EXPECT_EQ(cb, 8u);
    std::free(buf);

    YLIBCErrorSetCode(0);
    const char *noFormat = nullptr;
    // A missing format on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
    EXPECT_EQ(YLIBCStrSet(nullptr, nullptr, nullptr, noFormat), nullptr);
#pragma GCC diagnostic pop
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
}

TEST(GrowableBuffer, CheckAndReallocAndReallocf)
{
    void *p = nullptr;
    size_t cb = 0;
    ASSERT_EQ(YLIBCCheckAndRealloc(&p, &cb, 16), 0);
    EXPECT_EQ(cb, 16u);
    // A block created from a null pointer arrives zeroed.
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(static_cast<unsigned char *>(p)[i], 0);
    void *before = p;
    // A request below the current size changes neither the pointer nor the recorded size; the
    // block never shrinks here.
    ASSERT_EQ(YLIBCCheckAndRealloc(&p, &cb, 10), 0);
    EXPECT_EQ(p, before);
    EXPECT_EQ(cb, 16u);
    // Five bytes include the terminator, so the comparison after growing reads a complete string
    // copied from the old block.
    std::memcpy(p, "keep", 5);
    ASSERT_EQ(YLIBCCheckAndRealloc(&p, &cb, 4000), 0);
    EXPECT_EQ(cb, 4000u);
    EXPECT_STREQ(static_cast<char *>(p), "keep");
    YLIBCErrorSetCode(0);
    // Refused are a missing size pointer, a request for 0 bytes, and an existing block recorded as
    // 0 bytes long. p still owns its block afterwards and is freed below.
    EXPECT_EQ(YLIBCCheckAndRealloc(&p, nullptr, 10), -1);
    EXPECT_EQ(YLIBCCheckAndRealloc(&p, &cb, 0), -1);
    size_t zero = 0;
    EXPECT_EQ(YLIBCCheckAndRealloc(&p, &zero, 10), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    std::free(p);

    void *q = reallocf(nullptr, 8);
    ASSERT_NE(q, nullptr);
    q = reallocf(q, 64);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(reallocf(q, 0), nullptr); // released (the leak checker would see it otherwise)
}

} // namespace
