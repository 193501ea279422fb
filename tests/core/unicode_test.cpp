/*
 * Checks the Unicode helpers: upper casing in UTF-8 and UTF-16, case-insensitive comparison by
 * locale, conversion to code pages, code point counts and the lookup of language codes. Most tests
 * are tables whose rows spell non-ASCII text as UTF-8 bytes. Comparisons depend on a collator held
 * in process-wide state, so a test picks its locale through UseLocale before comparing. The error
 * code is shared in the same way and is set to a known value before the calls whose code is
 * checked.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <unicode/ustring.h>

#include "core/internal/unicode.h"
#include "ylib_error.h"
#include "ylib_list.h"
#include "ylib_unicode.h"

namespace {

// One call of the UTF-8 upper casing and what it must leave behind. A null out skips the text
// comparison and a zero code skips the error check.
struct UpperRow {
    const char *name;
    const char *in;
    int size;      // -2: NULL buffer with size 0
    int want;      // result
    const char *out;
    int code;      // error code after -1
};

// The result is the full length in bytes without the terminator, whether or not the text fits.
// Text that leaves no room for the terminator is not cut short: "abcd" with size 4 returns 4 and
// leaves an empty string. A caller therefore has to compare the result with its size.
TEST(Unicode, UpperCasingThatGrowsTheTextUpToAnExactlyFullBuffer)
{
    // Some literals are split before a letter such as e because a hex escape takes in any hex
    // digits that follow: "\x9fe" would be read as one escape too large for a char.
    const UpperRow rows[] = {
        {"fits", "abcd", 5, 4, "ABCD", 0},
        {"one short", "abcd", 4, 4, "", 0},
        {"too small", "abcd", 3, 4, "", 0},
        {"measure only", "abcd", -2, 4, nullptr, 0},
        {"empty", "", 4, 0, "", 0},
        // Sharp s becomes two letters: seven bytes either way.
        {"sharp s, exact", "stra\xc3\x9f" "e", 7, 7, "", 0},
        {"sharp s", "stra\xc3\x9f" "e", 8, 7, "STRASSE", 0},
        {"sharp s alone", "\xc3\x9f", 3, 2, "SS", 0},
        // One unit becomes three: exactly fills the first UTF-16 block.
        {"ffi ligature", "\xef\xac\x83", 4, 3, "FFI", 0},
        {"iota with dialytika and tonos", "\xce\x90", 7, 6, "\xce\x99\xcc\x88\xcc\x81", 0},
        // Two units become six: larger than the first UTF-16 block.
        {"two of them", "\xce\x90\xce\x90", 13, 12, "\xce\x99\xcc\x88\xcc\x81\xce\x99\xcc\x88\xcc\x81", 0},
        {"apostrophe n", "\xc5\x89", 4, 3, "\xca\xbcN", 0},
        {"not UTF-8", "\xff", 4, -1, nullptr, YLIB_ERR_GENERIC},
        {"negative size", "abc", -1, -1, nullptr, YLIB_ERR_BAD_PARAM},
        {"NULL text", nullptr, 4, -1, nullptr, YLIB_ERR_BAD_PARAM},
    };
    for (const UpperRow &r : rows) {
        SCOPED_TRACE(r.name);
        char out[32];
        // The filling shows that the empty string expected from a short buffer was written by the
        // call.
        std::memset(out, '#', sizeof out);
        YLIBCErrorSetCode(0);
        // The value -2 is turned into a null buffer here and never reaches the library, while -1
        // is passed on as a real negative size.
        const int got = r.size == -2 ? YLIBCUnicodeUTF8StrUpper(r.in, nullptr, 0)
                                     : YLIBCUnicodeUTF8StrUpper(r.in, out, r.size);
        EXPECT_EQ(got, r.want);
        if (r.out) {
            EXPECT_STREQ(out, r.out);
        }
        if (r.code) {
            EXPECT_EQ(YLIBCErrorGetCode(), r.code);
        }
    }
    YLIBCErrorSetCode(0);
    // A null buffer is accepted for measuring only together with size 0.
    EXPECT_EQ(YLIBCUnicodeUTF8StrUpper("abc", nullptr, 4), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
}

// The single ligature unit turns into F, F and I, so the result needs four units with its
// terminator. Capacities 2 and 3 are too small for that, yet the caller still gets a complete,
// terminated text because the call can replace the block.
TEST(Unicode, Utf16UpperCasingLeavesATerminatedTextInAnExactlyFullBuffer)
{
    const UChar ffi[] = {0xFB03, 0};
    struct Row {
        int capacity;
        int want;
    } rows[] = {{2, 3}, {3, 3}, {4, 3}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.capacity);
        // The block comes from malloc since the call may reallocate it, and buf is freed through
        // whatever pointer it then holds. The capacity counts UChar units, not bytes.
        auto *buf = static_cast<UChar *>(std::malloc(static_cast<std::size_t>(r.capacity) * sizeof(UChar)));
        ASSERT_EQ(YLIBCUnicodeUTF16StrUpper(ffi, &buf, r.capacity), r.want);
        EXPECT_EQ(buf[0], u'F');
        EXPECT_EQ(buf[2], u'I');
        EXPECT_EQ(buf[3], 0);
        std::free(buf);
    }
    UChar *none = nullptr;
    // There must be a block to begin with; a null one is refused even with a sufficient capacity.
    EXPECT_EQ(YLIBCUnicodeUTF16StrUpper(ffi, &none, 4), -1);
}

// The collator reads the process-wide locale once; switching it here stands
// for a process started with another locale.
void UseLocale(const char *locale)
{
    // This is a reference to the library's own state, so the changes below affect the next
    // comparison directly.
    auto &st = ylib::unicode::GetState();
    if (st.collator)
        ucol_close(st.collator);
    // The pointer has to be cleared along with the close. Left in place, it would be closed a
    // second time by the next switch.
    st.collator = nullptr;
    std::snprintf(st.locale, sizeof st.locale, "%s", locale);
    st.localeValid = false;
}

// An empty locale name stands for the root rules. Results are -1, 0 or 1, and failure is -2
// because -1 already means "sorts before".
TEST(Unicode, CaseInsensitiveCollationOfNamesInTwoLocales)
{
    struct Row {
        const char *locale;
        const char *a;
        const char *b;
        int want;
    } rows[] = {
        {"", "Admin", "ADMIN", 0},
        {"", "a", "b", -1},
        {"", "b", "a", 1},
        {"", "stra\xc3\x9f" "e", "STRASSE", 0},
        // N with tilde: a variant of N by the root rules, a letter after N in Spanish.
        {"", "\xc3\x91" "and\xc3\xba", "Nube", -1},
        {"es_ES", "\xc3\x91" "and\xc3\xba", "Nube", 1},
        {"es_ES", "nube", "NUBE", 0},
        // "yi" (one stroke, U+4E00) and "a" (U+963F): code point order by the
        // root rules, pinyin order in Chinese.
        {"", "\xe4\xb8\x80", "\xe9\x98\xbf", -1},
        {"zh__PINYIN", "\xe4\xb8\x80", "\xe9\x98\xbf", 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string("[") + r.locale + "] " + r.a + " / " + r.b);
        // Switching for each row, even when the locale repeats, drops the collator left by the row
        // before.
        UseLocale(r.locale);
        EXPECT_EQ(YLIBCUnicodeUTF8StrCaseCmp(r.a, r.b), r.want);
    }
    UseLocale("");
    YLIBCErrorSetCode(0);
    EXPECT_EQ(YLIBCUnicodeUTF8StrCaseCmp(nullptr, "a"), -2);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    EXPECT_EQ(YLIBCUnicodeUTF8StrCaseCmp("\xff", "a"), -2);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_GENERIC);

    // A locale outside the allowed list opens no collator.
    UseLocale("sv_SE");
    YLIBCErrorSetCode(0);
    EXPECT_EQ(YLIBCUnicodeUTF8StrCaseCmp("a", "b"), -2);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_NOT_FOUND);
    const char *locale = nullptr;
    // The name is handed out even though the locale is refused, so the result must be checked
    // before the name is used.
    EXPECT_EQ(YLIBCUnicodeGetLocale(nullptr, &locale), -1);
    EXPECT_STREQ(locale, "sv_SE");
    UseLocale("zh_TW_STROKE");
    EXPECT_EQ(YLIBCUnicodeGetLocale(nullptr, &locale), 1);
    EXPECT_NE(YLIBCUnicodeOpenCollator(), nullptr);
    // Opening again returns the same collator, so a caller shares it with the others and does not
    // own it.
    EXPECT_EQ(YLIBCUnicodeOpenCollator(), YLIBCUnicodeOpenCollator());
    // The state outlives this test, and a locale left here would change comparisons made later in
    // the process.
    UseLocale("");
}

// The collator ignores some characters; names that differ only by them are
// different names all the same (one account must never be found for
// another), while case alone still makes no difference.
TEST(Unicode, NamesThatDifferByIgnorableCharactersStayDifferent)
{
    UseLocale("");
    const char *lookalikes[][2] = {
        {"ADMIN", "AD\xe2\x80\x8bMIN"},  // zero-width space
        {"admin", "ad\x01min"},            // a control character
        {"admin", "admin\x7f"},
        {"admin", "ad\xc2\xadmin"},       // soft hyphen
        {"Admin", "ad\xe2\x80\x8dmIN"},  // zero-width joiner, other case
    };
    for (const auto &pair : lookalikes) {
        SCOPED_TRACE(std::string(pair[0]) + " / " + pair[1]);
        const int ab = YLIBCUnicodeUTF8StrCaseCmp(pair[0], pair[1]);
        EXPECT_NE(ab, 0);
        // Checked separately because the failure value -2 would also pass as "not equal".
        EXPECT_NE(ab, -2);
        // Swapping the arguments must flip the sign; a sorted list relies on one consistent order
        // to find its entries.
        EXPECT_EQ(YLIBCUnicodeUTF8StrCaseCmp(pair[1], pair[0]), -ab) << "one order both ways";

        for (const int mode : {YLIB_SZLIST_UNSORTED, YLIB_SZLIST_SORT_CASE}) {
            PYLIBSZLIST list = YLIBCSzListAlloc(512);
            // The mode is set while the list is still empty, so both pushes already follow it.
            YLIBCSzListSort(list, mode);
            ASSERT_GE(YLIBCSzListPush(&list, pair[1]), 0);
            // Only the lookalike is stored at this point, so finding the other name would mean the
            // two are confused. After the second push both must be present as separate items.
            EXPECT_EQ(YLIBCSzListCaseFind(list, pair[0]), -1) << "mode " << mode;
            ASSERT_GE(YLIBCSzListPush(&list, pair[0]), 0);
            EXPECT_EQ(list->nItem, 2);
            EXPECT_GE(YLIBCSzListCaseFind(list, pair[0]), 0) << "mode " << mode;
            YLIBCSzListFree(list);
        }
    }
    // The distinction must not go too far: names that differ by case alone, or by sharp s against
    // SS, still compare equal.
    EXPECT_EQ(YLIBCUnicodeUTF8StrCaseCmp("Admin", "ADMIN"), 0);
    EXPECT_EQ(YLIBCUnicodeUTF8StrCaseCmp("stra\xc3\x9f" "e", "STRASSE"), 0);
}

// The index selects the target table, with 0 passing UTF-8 through unchanged. Lengths are bytes of
// output: two Japanese characters make 4 bytes in the Windows table.
TEST(Unicode, ConversionToWindowsAndMacCodePages)
{
    struct Row {
        const char *name;
        int idx;
        const char *in;
        int want;          // length, or -1
        const char *bytes; // expected output
        int code;
    } rows[] = {
        {"UTF-8 as it is", 0, "h\xc3\xa9llo", 6, "h\xc3\xa9llo", 0},
        {"Windows 1252", 15, "Caf\xc3\xa9 \xe2\x82\xac", 6, "Caf\xe9 \x80", 0},
        {"Windows 1252 cannot hold Zhe", 15, "\xd0\x96", -1, nullptr, YLIB_ERR_GENERIC},
        {"Windows 1252 after a failure", 15, "\xc3\xa9", 1, "\xe9", 0},
        {"DOS English", 2, "\xc3\xa9", 1, "\x82", 0},
        {"DOS English cannot hold the euro", 2, "\xe2\x82\xac", -1, nullptr, YLIB_ERR_GENERIC},
        {"Windows Cyrillic", 14, "\xd0\x96", 1, "\xc6", 0},
        {"Windows Japanese", 9, "\xe6\x97\xa5\xe6\x9c\xac", 4, "\x93\xfa\x96\x7b", 0},
        {"Mac Roman", 32, "Caf\xc3\xa9 \xe2\x82\xac", 6, "Caf\x8e \xdb", 0},
        {"Mac Roman cannot hold Japanese", 19, "\xe6\x97\xa5", -1, nullptr, YLIB_ERR_GENERIC},
        {"Mac Cyrillic", 25, "\xd0\x96", 1, "\x86", 0},
        {"Mac Japanese", 26, "\xe6\x97\xa5", 2, "\x93\xfa", 0},
        {"index 36", 36, "a", -1, nullptr, YLIB_ERR_BAD_PARAM},
        {"index -1", -1, "a", -1, nullptr, YLIB_ERR_BAD_PARAM},
    };
    // Row order matters in one place: the second Windows 1252 failure check needs the row before
    // it to fail, proving that the converter still works after a character it could not hold.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        char out[32];
        YLIBCErrorSetCode(0);
        const int got = YLIBCUnicodeStrUTF8ToCP(r.idx, r.in, out, sizeof out);
        EXPECT_EQ(got, r.want);
        // The test for got >= 0 keeps a failure from being cast to a huge length. Comparing by
        // length also checks that no byte beyond the expected ones is counted.
        if (r.bytes && got >= 0) {
            EXPECT_EQ(std::string(out, static_cast<std::size_t>(got)), r.bytes);
        }
        if (r.code) {
            EXPECT_EQ(YLIBCErrorGetCode(), r.code);
        }
    }
    // Measuring, and a buffer one byte short.
    char small[6];
    EXPECT_EQ(YLIBCUnicodeStrUTF8ToCP(15, "Caf\xc3\xa9 \xe2\x82\xac", nullptr, 0), 6);
    // The 6 bytes of text would fit but not the terminator, so the call still reports 6 and leaves
    // an empty string. As with upper casing, a result equal to the size means the text did not
    // fit.
    EXPECT_EQ(YLIBCUnicodeStrUTF8ToCP(15, "Caf\xc3\xa9 \xe2\x82\xac", small, sizeof small), 6);
    EXPECT_STREQ(small, "");
    // Every one of the system's own tables is there.
    for (int i = 2; i < YLIB_CP_CONVERTERS; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(YLIBCUnicodeOpenConvertor(i), nullptr);
    }
}

TEST(Unicode, CountsCodePointsAndParsesLanguageCodes)
{
    // The emoji takes four bytes but counts once, so 6 bytes give 3. A null text gives -1, which
    // keeps it apart from the empty text's 0.
    EXPECT_EQ(YLIBCUnicodeUTF8StrCountChar("a\xf0\x9f\x98\x80" "b"), 3);
    EXPECT_EQ(YLIBCUnicodeUTF8StrCountChar("\xe6\x97\xa5\xe6\x9c\xac"), 2);
    EXPECT_EQ(YLIBCUnicodeUTF8StrCountChar(""), 0);
    EXPECT_EQ(YLIBCUnicodeUTF8StrCountChar(nullptr), -1);

    // Kind and code together choose the index, ignoring case: "enu" is 15 under kind 1 and 2 under
    // kind 2, the Windows 1252 and DOS English tables used above.
    struct Row {
        int kind;
        const char *code;
        int want;
        // Starting from a nonzero value tells "left alone" apart from "reset to 0". An unknown
        // code returns -1 without touching the error state, whereas an unknown kind or a null code
        // sets it.
        int wantCode; // error state afterwards; the state starts at 0x4000
    } rows[] = {
        {1, "ENU", 15, 0x4000},   {2, "enu", 2, 0x4000},    {2, "rus", 8, 0x4000},    {3, "jpn", 26, 0x4000},
        {4, "trk", 17, 0x4000},   {3, "ara", 35, 0x4000},   {2, "Csy", 5, 0x4000},    {3, "utf8", 0, 0x4000},
        {1, "xxx", -1, 0x4000},   {7, "enu", -1, YLIB_ERR_BAD_PARAM}, {1, nullptr, -1, YLIB_ERR_BAD_PARAM},
    };
    for (const Row &r : rows) {
        // A null code is replaced by a word here because adding a null pointer to a std::string is
        // undefined.
        SCOPED_TRACE(std::to_string(r.kind) + " " + (r.code ? r.code : "NULL"));
        YLIBCErrorSetCode(0x4000);
        EXPECT_EQ(YLIBCUnicodeCodepageValueParse(r.kind, r.code), r.want);
        EXPECT_EQ(YLIBCErrorGetCode(), r.wantCode);
    }
}

} // namespace
