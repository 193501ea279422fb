// Readers of the configuration-file format: one fixture file holds a line
// for every rule, and each table walks it through one reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testing/support/compare/list_items.h"
#include "testing/support/fixtures/core_tests.h"
#include "testing/support/root/fixture.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "ylib_hash.h"
#include "ylib_list.h"

namespace {

// Drives the configuration readers with literal rows and compares return value, output buffer and
// library error code. Key lookups, line lookups, section reads and whole-file pair reads see the
// same fixture, so a line such as dup or #ac shows where the readers differ. Where a code is
// checked for each row it is first set to 0, because it is shared state that an earlier call may
// have left set. The two holders own the lists and hashes that the readers fill through a
// pointer's address, and free them at the end of the scope.
const std::string kFixture = std::string(YLIB_TEST_DATA_DIR) + "/readers.conf";

// The fillers take &p and can store another pointer there, so the destructor frees whatever p
// holds at the end. It must not be copied, since two holders would free one list.
struct ListHolder {
    YLIBSZLIST *p = YLIBCSzListAlloc(512);
    ~ListHolder() { YLIBCSzListFree(p); }
};

struct HashHolder {
    YLIBSZHASH *p = YLIBCSzHashAlloc(512);
    ~HashHolder() { YLIBCSzHashFree(p); }
    // Maps a missing key to a marker, so a test can tell it from an empty value:
    // pairs.Get("empty") gives "" while pairs.Get("lead") gives "<absent>". It also keeps a null
    // pointer out of the std::string constructor, which must not get one.
    std::string Get(const char *key) const
    {
        const char *v = YLIBCSzHashGetValue(p, key);
        return v != nullptr ? v : "<absent>";
    }
};

using namespace ylib_testing;

// A found value returns its length plus one for the NUL, so "value" gives 6 and a present but
// empty value gives 1. That leaves 0 for an absent key, with code 0x2000, and -1 for an error. The
// rows for dup show that flag 0x001 takes the second line instead of the first.
TEST(ConfReader, KeyValueFollowsEveryRuleOfTheFormat)
{
    struct Row {
        const char *key;
        int flags;
        int cb;
        int rc;
        const char *value;  // nullptr: the buffer must stay as it was
        int code;
    };
    const Row rows[] = {
        {"plain", 0, 64, 6, "value", kNoCode},
        {"spaced", 0, 64, 6, "five5", kNoCode},  // blanks and one pair of quotes go
        {"empty", 0, 64, 0, nullptr, 0x2000},    // nothing after "=": absent
        {"blanks", 0, 64, 1, "", kNoCode},       // blanks only: present and empty
        {"twoquotes", 0, 64, 1, "", kNoCode},
        {"multi", 0, 64, 6, "a = b", kNoCode},   // later "=" belong to the value
        {"dup", 0, 64, 6, "first", kNoCode},
        {"dup", 0x001, 64, 7, "second", kNoCode},
        {"#hash", 0, 64, 0, nullptr, 0x2000},    // comments are never found
        {";semi", 0, 64, 0, nullptr, 0x2000},
        {"#indent", 0, 64, 21, "key begins with hash", kNoCode},
        {"inner key", 0, 64, 18, "inner blanks stay", kNoCode},
        {"lead", 0, 64, 19, "after empty fields", kNoCode},
        {"noequals", 0, 64, 0, nullptr, 0x2000},
        {"quoted", 0, 64, 20, "inner \"quotes\" stay", kNoCode},
        {"qkey", 0, 64, 11, "quoted key", kNoCode},
        {"crlf", 0, 64, 4, "dos", kNoCode},
        {"ten", 0, 10, -1, nullptr, 0x0100},     // too small: buffer untouched
        {"ten", 0, 11, 11, "0123456789", kNoCode},
        {"a1", 0, 64, 4, "one", kNoCode},        // sections do not matter here
        {"a1", 0x001, 64, 10, "one again", kNoCode},
        {"b1", 0, 64, 9, "beta one", kNoCode},
        {"lastkey", 0, 64, 18, "no newline at end", kNoCode},
        {"alpha", 0, 64, 0, nullptr, 0x2000},
        {"missing", 0, 64, 0, nullptr, 0x2000},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.key) + " flags " + std::to_string(r.flags));
        char buf[64];
        // The fill makes a write visible: an absent key or a too small buffer must leave the first
        // '@' in place. It holds no NUL, so buf may be read as a string just when the row expects
        // a value.
        std::memset(buf, '@', sizeof buf);
        YLIBCErrorSetCode(0);
        EXPECT_EQ(YLIBCFileGetKeyValue(kFixture.c_str(), r.key, buf, r.cb, r.flags), r.rc);
        if (r.value != nullptr) {
            EXPECT_STREQ(buf, r.value);
        } else {
            EXPECT_EQ(buf[0], '@');
        }
        if (r.code != kNoCode) {
            EXPECT_EQ(YLIBCErrorGetCode(), r.code);
        }
        // Asking for the size only copies nothing and gives the same answer.
        if (r.rc > 0) {
            // A null buffer with size 0 is a size query, while a null buffer with size 8 is an
            // argument error, as the next test shows.
            EXPECT_EQ(YLIBCFileGetKeyValue(kFixture.c_str(), r.key, nullptr, 0, r.flags), r.rc);
        }
    }
}

TEST(ConfReader, BadArgumentsAndMissingFiles)
{
    char buf[8];
    struct Row {
        const char *file;
        const char *key;
        char *buf;
        int cb;
        int flags;
        int code;
    };
    // Each row spoils one argument, so the code can be traced to it: 0x0D00 for a bad argument,
    // 0x0900 for a file that is not there.
    const Row rows[] = {
        {nullptr, "k", buf, 8, 0, 0x0D00},
        {kFixture.c_str(), nullptr, buf, 8, 0, 0x0D00},
        {kFixture.c_str(), "k", nullptr, 8, 0, 0x0D00},
        {kFixture.c_str(), "k", buf, 8, -1, 0x0D00},
        {"/no/such/file", "k", buf, 8, 0, 0x0900},
    };
    for (const Row &r : rows) {
        YLIBCErrorSetCode(0);
        EXPECT_EQ(YLIBCFileGetKeyValue(r.file, r.key, r.buf, r.cb, r.flags), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), r.code);
    }
    EXPECT_EQ(YLIBCFileGetLine("/no/such/file", "x", buf, 8, 0), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0900);
    EXPECT_EQ(YLIBCFileGetLine(kFixture.c_str(), "x", buf, 0, 0), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
}

TEST(ConfReader, CheckKeyValueComparesIgnoringCase)
{
    const std::string f = kFixture;
    // The last argument is the answer for a key that is not in the file, hence the 7 for missing.
    // A file that does not exist gives 0 and not that default, so 0 does not prove that the value
    // differs.
    EXPECT_EQ(YLIBCFileCheckKeyValue(f.c_str(), "plain", "VALUE", 7), 1);
    EXPECT_EQ(YLIBCFileCheckKeyValue(f.c_str(), "plain", "other", 7), 0);
    EXPECT_EQ(YLIBCFileCheckKeyValue(f.c_str(), "missing", "x", 7), 7);
    EXPECT_EQ(YLIBCFileCheckKeyValue("/no/such/file", "plain", "value", 7), 0);
    EXPECT_EQ(YLIBCFileCheckKeyValue(f.c_str(), "plain", nullptr, 7), 0);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
}

TEST(ConfReader, LineReaderMatchesWithEveryFlag)
{
    struct Row {
        const char *pattern;
        int flags;
        int rc;
        const char *line;
    };
    // rc counts the line without its newline, plus the NUL: plain=value has 11 characters and
    // gives 12. The last line has no newline and is counted the same way, 25 characters giving 26.
    // 0x002 ties the pattern to the start of the line and 0x004 to its end.
    const Row rows[] = {
        {"plain", 0, 12, "plain=value"},
        {"dup=", 0, 10, "dup=first"},
        {"dup=", 0x001, 11, "dup=second"},
        {"hash=", 0, 0, nullptr},                      // only in a comment line
        {"lain", 0x002, 0, nullptr},                   // not at the start
        {"value", 0x004, 12, "plain=value"},           // at the end, before the newline
        {"newline at end", 0x004, 26, "lastkey=no newline at end"},  // last line, no newline
        {"PLAIN=", 0x402, 12, "plain=value"},          // upper-cased compare
        {"alpha]", 0x004, 8, "[alpha]"},
        {"alpha]", 0x006, 0, nullptr},                 // 0x002 wins over 0x004
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.pattern) + " flags " + std::to_string(r.flags));
        char buf[64] = "untouched";
        YLIBCErrorSetCode(0);
        EXPECT_EQ(YLIBCFileGetLine(kFixture.c_str(), r.pattern, buf, sizeof buf, r.flags), r.rc);
        if (r.line != nullptr) {
            EXPECT_STREQ(buf, r.line);
        } else {
            EXPECT_EQ(YLIBCErrorGetCode(), 0x2000);
        }
    }
    // Five bytes cannot hold the 12 that plain=value needs, and the reader fails rather than
    // return a cut line.
    char small[5];
    EXPECT_EQ(YLIBCFileGetLine(kFixture.c_str(), "plain", small, sizeof small, 0), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0100);
}

TEST(ConfReader, LinePredicates)
{
    struct Section {
        const char *line;
        int isHeader;
        const char *name;
        // Kept apart from isHeader because a line can be a header and still not carry this name.
        int names;
    };
    const Section sections[] = {
        {"[a]", 1, "a", 1},
        {"[a]  \t\r\n", 1, "a", 1},    // blanks after the header
        {"[ a ]", 1, "a", 0},          // a header, but of " a "
        {"[ a ]", 1, " a ", 1},
        {"[a] x", 0, "a", 0},          // other text after it
        {"[ab]", 1, "a", 0},
        {"[]", 1, "", 1},
        {"[", 0, "", 0},
        {"a]", 0, "a", 0},
    };
    for (const Section &s : sections) {
        SCOPED_TRACE(s.line);
        const int len = static_cast<int>(std::strlen(s.line));
        EXPECT_EQ(YLIBCFileIsSectionLine(s.line, len), s.isHeader);
        EXPECT_EQ(YLIBCFileMatchSection(s.line, len, s.name), s.names);
    }
    EXPECT_EQ(YLIBCFileMatchSection(nullptr, 3, "a"), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);

    struct Match {
        const char *line;
        const char *pattern;
        int flags;
        int rc;
    };
    // 0x004 looks past the newline, so v matches at the end of "key=v\n". A comment mark counts in
    // the first column alone, which is why " #key=v" matches.
    const Match matches[] = {
        {"key=v\n", "v\n", 0, 1},      // the newline is part of the searched text
        {"key=v\n", "v", 0x004, 1},
        {"#key=v", "key", 0, 0},       // comments never match
        {";key=v", "key", 0, 0},
        {" #key=v", "key", 0, 1},
        {"abc", "abcd", 0x004, 0},     // longer than the line
        {"café=1", "CAFÉ", 0x400, 1},
        {"abc", "", 0, 1},
    };
    for (const Match &m : matches) {
        SCOPED_TRACE(std::string(m.line) + " / " + m.pattern);
        EXPECT_EQ(YLIBCFileLineMatch(m.line, m.pattern, m.flags), m.rc);
    }
    // Negative flags give 0, the same as no match, so the error code is needed to tell them apart.
    EXPECT_EQ(YLIBCFileLineMatch("x", "x", -1), 0);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);

    struct Key {
        const char *line;
        const char *key;
        int rc;
        const char *after;  // the line after the test cut it
    };
    // On a match the function puts a NUL over the "=" that ends the key; otherwise it leaves the
    // line alone. Leading "=" signs are skipped, so "==key=v" is cut at its third "=" and reads
    // "==key" afterwards. Blanks and quotes are ignored in the compare but stay in the text.
    const Key keys[] = {
        {"key = v", "key", 1, "key "},
        {" \"key\" =v", "key", 1, " \"key\" "},
        {"==key=v", "key", 1, "==key"},
        {"keyx=v", "key", 0, "keyx=v"},
        {"#key=v", "key", 0, "#key=v"},
        {"key", "key", 0, "key"},       // not a key line: no "="
        {"a key=v", "key", 0, "a key=v"},
    };
    for (const Key &k : keys) {
        SCOPED_TRACE(k.line);
        // The function writes into the line, and a string literal must not be changed.
        std::string copy = k.line;
        EXPECT_EQ(YLIBCFileLineKeyMatch(copy.data(), k.key), k.rc);
        EXPECT_STREQ(copy.c_str(), k.after);
    }
}

TEST(ConfReader, SectionsAndPairs)
{
    const std::string f = kFixture;
    {
        // The result counts entries, not lines: a1 has two lines but is one entry, next to #ac and
        // a2.
        HashHolder h;
        // Later pairs replace earlier ones; a comment line with "=" is read as
        // a pair; the section ends at a line beginning with "[".
        EXPECT_EQ(YLIBCFileGetSection(f.c_str(), "alpha", &h.p), 3);
        EXPECT_EQ(h.Get("a1"), "one again");
        EXPECT_EQ(h.Get("#ac"), "comment pair");
        EXPECT_EQ(h.Get("a2"), "two");
        EXPECT_EQ(h.Get("after_bad"), "<absent>");
    }
    struct Row {
        const char *section;
        int count;
        const char *key;
        const char *value;
    };
    const Row rows[] = {
        {"beta", 1, "b1", "beta one"},            // "[ beta ]" does not name it
        {" beta ", 1, "b_spaced", "in spaced header"},
        {"delta", 2, "lastkey", "no newline at end"},
        {"gamma", 0, nullptr, nullptr},            // "[gamma" is no header
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.section);
        HashHolder h;
        YLIBCErrorSetCode(0);
        EXPECT_EQ(YLIBCFileGetSection(f.c_str(), r.section, &h.p), r.count);
        if (r.key != nullptr) {
            EXPECT_EQ(h.Get(r.key), r.value);
        } else {
            EXPECT_EQ(YLIBCErrorGetCode(), 0);  // a missing section is no error
        }
    }

    char buf[16];
    // Here 0 is success, not an absent key as in YLIBCFileGetKeyValue. Failures are -1: 0x2000 for
    // a key not in the section, 0x2200 for a section that is not there, 0x0D00 for a buffer of
    // size 0.
    EXPECT_EQ(YLIBCFileGetSectionValue(f.c_str(), "alpha", "a2", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "two");
    EXPECT_EQ(YLIBCFileGetSectionValue(f.c_str(), "alpha", "a1", buf, 4), 0);
    EXPECT_STREQ(buf, "one");  // cut to the buffer
    EXPECT_EQ(YLIBCFileGetSectionValue(f.c_str(), "alpha", "b1", buf, sizeof buf), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x2000);
    EXPECT_EQ(YLIBCFileGetSectionValue(f.c_str(), "gamma", "g_broken", buf, sizeof buf), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x2200);
    EXPECT_EQ(YLIBCFileGetSectionValue(f.c_str(), "alpha", "a2", buf, 0), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);

    ListHolder l;
    // Names are taken exactly as they stand between the brackets, so " beta " and "beta" are two
    // sections. The list is compared unsorted, so its order counts too.
    EXPECT_EQ(YLIBCFileEnumSection(f.c_str(), &l.p), 4);
    EXPECT_EQ(ylib_testing::listItems(l.p), (std::vector<std::string>{"alpha", " beta ", "beta", "delta"}));

    HashHolder pairs;
    // The whole-file reader treats the same lines differently: #ac, a pair for
    // YLIBCFileGetSection, is a comment here, and empty, absent for YLIBCFileGetKeyValue, is
    // present with an empty value.
    const int n = YLIBCFileGetPair(f.c_str(), &pairs.p);
    EXPECT_GT(n, 20);
    EXPECT_EQ(pairs.Get("dup"), "second");
    EXPECT_EQ(pairs.Get("#hash"), "<absent>");
    EXPECT_EQ(pairs.Get("#ac"), "<absent>");
    EXPECT_EQ(pairs.Get("#indent"), "key begins with hash");
    EXPECT_EQ(pairs.Get("empty"), "");
    EXPECT_EQ(pairs.Get("lead"), "<absent>");  // its key is empty
}

TEST(ConfReader, GetKeysTakesTheFirstLineOfEachWantedKey)
{
    const std::string f = kFixture;
    ListHolder wanted;
    for (const char *k : {"dup", "plain", "nothere"})
        ASSERT_GE(YLIBCSzListPush(&wanted.p, k), 0);
    HashHolder h;
    // This pair has to survive the call: dup, plain and before make the 3 below, while nothere
    // adds nothing.
    ASSERT_GE(YLIBCSzHashSetValue(&h.p, "before", "kept"), 0);
    // The count includes what the hash held before.
    EXPECT_EQ(YLIBCFileGetKeys(f.c_str(), wanted.p, &h.p, "="), 3);
    EXPECT_EQ(h.Get("dup"), "first");
    EXPECT_EQ(h.Get("plain"), "value");
    EXPECT_EQ(h.Get("before"), "kept");
    EXPECT_EQ(wanted.p->nItem, 3);  // the caller's list is left alone

    HashHolder all;
    // Without a list a later line wins, so dup becomes second where the list above gave first.
    // Empty fields ahead of a key are skipped, so lead is found here though YLIBCFileGetPair does
    // not find it.
    EXPECT_GT(YLIBCFileGetKeys(f.c_str(), nullptr, &all.p, "="), 20);
    EXPECT_EQ(all.Get("dup"), "second");
    EXPECT_EQ(all.Get("lead"), "after empty fields");
    EXPECT_EQ(all.Get("#hash"), "<absent>");

    // Any character of the set separates.
    ylib_testing::writeFile("/tmp/seps.conf", "a: 1\nb=2\n:c:3\n");
    HashHolder seps;
    // The blank after "a:" is dropped, and the colon ahead of c is an empty field that is skipped,
    // so each of the three lines gives a pair.
    EXPECT_EQ(YLIBCFileGetKeys("/tmp/seps.conf", nullptr, &seps.p, ":="), 3);
    EXPECT_EQ(seps.Get("a"), "1");
    EXPECT_EQ(seps.Get("c"), "3");
}

TEST(ConfReader, LinesAndFolders)
{
    // 2500 characters and the newline are 2501 bytes, read as 1023, 1023 and 455. With "one\n"
    // before and "last" after, that makes five items. Joined they must give the file back, so no
    // newline may be added at a cut.
    const std::string longLine(2500, 'x');
    const std::string content = "one\n" + longLine + "\nlast";
    ylib_testing::writeFile("/tmp/lines.txt", content);
    ListHolder l;
    ASSERT_EQ(YLIBCFileReadLines("/tmp/lines.txt", &l.p), 0);
    const std::vector<std::string> items = ylib_testing::listItems(l.p);
    ASSERT_EQ(items.size(), 5u);  // the long line comes in pieces of 1023 bytes
    EXPECT_EQ(items[1].size(), 1023u);
    EXPECT_EQ(items[3], std::string(454, 'x') + "\n");
    std::string joined;
    for (const std::string &s : items)
        joined += s;
    EXPECT_EQ(joined, content);

    ylib_testing::writeFile("/tmp/d/a.conf", "");
    ylib_testing::writeFile("/tmp/d/b.txt", "");
    ylib_testing::makeDir("/tmp/d/sub.conf");
    struct Row {
        const char *pattern;
        int flags;
        std::vector<std::string> names;
    };
    // 0x80 keeps files and 0x40 folders; with neither, both come. 0x400 ignores case, so .CONF
    // finds a.conf and sub.conf.
    const Row rows[] = {
        {".conf", 0x80 | 0x004, {"a.conf"}},
        {".conf", 0x40, {"sub.conf"}},
        {".CONF", 0x404, {"a.conf", "sub.conf"}},
        {nullptr, 0, {"a.conf", "b.txt", "sub.conf"}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.flags);
        ListHolder names;
        const int n = YLIBCFileEnumDir("/tmp/d", r.pattern, &names.p, r.flags);
        EXPECT_EQ(n, static_cast<int>(r.names.size()));
        // The order in which a folder is read is not defined, so the names are sorted before the
        // compare.
        YLIBCSzListSort(names.p, YLIB_SZLIST_SORT_CMP);
        EXPECT_EQ(ylib_testing::listItems(names.p), r.names);
    }
    ListHolder none;
    EXPECT_EQ(YLIBCFileEnumDir("/tmp/no-such-dir", nullptr, &none.p, 0), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0900);

    EXPECT_EQ(YLIBCFileExist("/tmp/d/a.conf"), 1);
    EXPECT_EQ(YLIBCFileExist("/tmp/d/sub.conf"), 0);
    EXPECT_EQ(YLIBCFileExist(nullptr), 0);
    EXPECT_EQ(YLIBCFileCheckDir("/tmp/d"), 1);
    EXPECT_EQ(YLIBCFileCheckDir("/tmp/d/a.conf"), 0);
    // A relative path is refused as a bad argument, though the answer is the same 0 as for a path
    // that is no folder.
    EXPECT_EQ(YLIBCFileCheckDir("tmp/d"), 0);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
}

}  // namespace
