// Writers of configuration files: byte-exact results, what the replaced file
// keeps (owner, mode) and what a failed or killed writer leaves behind.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <deque>
#include <cstdio>
#include <dirent.h>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "testing/support/fixtures/core_tests.h"
#include "testing/support/root/fixture.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "ylib_hash.h"

namespace {

using namespace ylib_testing;

// Runs the file writers on real files and compares the result byte for byte, along with return
// value and error code. Rows of WriteRow go through RunRows, which makes the old file anew, sets
// the shared error code to 0, calls the writer and looks for stray names in the folder. Other
// tests fill a volume, mount a folder read-only, kill a forked writer midway or plant links and
// FIFOs, and then read back what is there. They mount, change owners and write under /etc, so they
// need root.
const std::string kDir = "/etc/wtest";
// Built from kDir, so it has to stay below it: such objects of one file are initialized in the
// order of their definitions.
const std::string kFile = kDir + "/w.conf";

// A hash that lives as long as the object.
struct Hash {
    YLIBSZHASH *p = YLIBCSzHashAlloc(512);
    // The table exists before the body runs, since members are initialized first. Each insert
    // takes &p, so p can change while the pairs go in, and the destructor frees its last value.
    Hash(std::initializer_list<std::pair<const char *, const char *>> pairs)
    {
        for (const auto &[k, v] : pairs)
            YLIBCSzHashSetValue(&p, k, v);
    }
    ~Hash() { YLIBCSzHashFree(p); }
    // The object owns the table; a copy would free it a second time.
    Hash(const Hash &) = delete;
    Hash &operator=(const Hash &) = delete;
};

// Tells a missing file (nullopt) from an empty one (an empty string). stat follows links, so a
// dangling link counts as missing.
std::optional<std::string> Content(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return readFile(path);
}

// Names in the folder other than the target: a writer must leave none.
std::vector<std::string> Leftovers(const std::string &dir, const std::string &keep)
{
    std::vector<std::string> out;
    // A folder that cannot be opened gives an empty list, the same as one without strays, so dir
    // must exist for the answer to mean something.
    if (DIR *d = opendir(dir.c_str())) {
        while (const dirent *e = readdir(d)) {
            const std::string name = e->d_name;
            // Full paths are compared as text, so keep must be spelled with the same dir in front:
            // "/etc/wtest" plus "/w.conf" equals kFile.
            if (name != "." && name != ".." && dir + "/" + name != keep)
                out.push_back(name);
        }
        closedir(d);
    }
    return out;
}

void Prepare(const std::optional<std::string> &before)
{
    ylib_testing::makeDir(kDir);
    // The old file is removed rather than overwritten, so a row starts with a fresh file or with
    // none. A failure is ignored because there may be nothing to remove. Other names in kDir stay
    // and would show up in Leftovers.
    unlink(kFile.c_str());
    if (before)
        writeFile(kFile, *before, 0644);
}

// One call and its whole outcome. op gets the path of the target, and kNoCode in code leaves the
// error code unchecked.
struct WriteRow {
    const char *name;
    std::optional<std::string> before;  // nullopt: missing
    std::function<int(const char *)> op;
    int rc;
    int code;
    std::optional<std::string> after;  // nullopt: still missing
};

void RunRows(const std::vector<WriteRow> &rows)
{
    for (const WriteRow &r : rows) {
        SCOPED_TRACE(r.name);
        Prepare(r.before);
        YLIBCErrorSetCode(0);
        EXPECT_EQ(r.op(kFile.c_str()), r.rc);
        if (r.code != kNoCode) {
            EXPECT_EQ(YLIBCErrorGetCode(), r.code);
        }
        // Comparing optionals checks two things at once: a file that should not exist must be
        // missing, and one that should must match to the byte, NUL bytes included.
        EXPECT_EQ(Content(kFile), r.after);
        EXPECT_EQ(Leftovers(kDir, kFile), std::vector<std::string>{});
    }
}

// YLIBCFileSetKeyValue rewrites the first line of the key and drops its later ones, so k on three
// lines becomes one k=9 and the call returns 1. Text ahead of "=" is kept: "  key = old" becomes "
// key =new". A new key goes to the end, after a newline if the last line lacks one.
// YLIBCFileRemoveKey returns the lines it dropped, 2 for "a=1" and " a =3"; 0 with 0x2000 means no
// such key, and a missing file gives -1 with the code still 0.
TEST(ConfWriter, KeyWritersGiveExactBytes)
{
    RunRows({
        {"replace in place", "a=1\nb=2\n# c\n",
         [](const char *f) { return YLIBCFileSetKeyValue(f, "b", "3", nullptr); }, 1, kNoCode,
         "a=1\nb=3\n# c\n"},
        {"three lines become one", "k=1\nx=0\nk=2\n\nk=3\n",
         [](const char *f) { return YLIBCFileSetKeyValue(f, "k", "9", nullptr); }, 1, kNoCode,
         "k=9\nx=0\n\n"},
        {"absent key after a last line without newline", "a=1",
         [](const char *f) { return YLIBCFileSetKeyValue(f, "b", "2", nullptr); }, 1, kNoCode,
         "a=1\nb=2\n"},
        {"absent key after a last line ending in a NUL byte", std::string("x\0", 2),
         [](const char *f) { return YLIBCFileSetKeyValue(f, "b", "2", nullptr); }, 1, kNoCode,
         std::string("x\0\nb=2\n", 7)},
        {"key keeps its blanks", ";x\n\n  key = old\n",
         [](const char *f) { return YLIBCFileSetKeyValue(f, "key", "new", nullptr); }, 1, kNoCode,
         ";x\n\n  key =new\n"},
        {"commented key is not the key", "#k=1\n",
         [](const char *f) { return YLIBCFileSetKeyValue(f, "k", "2", nullptr); }, 1, kNoCode,
         "#k=1\nk=2\n"},
        {"indented # key is a key", "a=1\n #k=1\n",
         [](const char *f) { return YLIBCFileSetKeyValue(f, "#k", "2", nullptr); }, 1, kNoCode,
         "a=1\n #k=2\n"},
        {"a key never found again makes no file", std::nullopt,
         [](const char *f) { return YLIBCFileSetKeyValue(f, "#k", "2", nullptr); }, -1, 0x0D00,
         std::nullopt},
        {"missing file is created", std::nullopt,
         [](const char *f) { return YLIBCFileSetKeyValue(f, "a", "1", nullptr); }, 1, kNoCode,
         "a=1\n"},
        {"quoted format", "runftpd=no\n",
         [](const char *f) { return YLIBCFileSetKeyValue(f, "runftpd", "yes", "%s=\"%s\"\n"); }, 1,
         kNoCode, "runftpd=\"yes\"\n"},
        {"remove every line of a key", "a=1\nb=2\n a =3\n",
         [](const char *f) { return YLIBCFileRemoveKey(f, "a"); }, 2, kNoCode, "b=2\n"},
        {"remove an absent key", "a=1\n", [](const char *f) { return YLIBCFileRemoveKey(f, "b"); },
         0, 0x2000, "a=1\n"},
        {"remove from a missing file creates nothing", std::nullopt,
         [](const char *f) { return YLIBCFileRemoveKey(f, "a"); }, -1, 0, std::nullopt},
        {"set and remove through hashes", "a=1\n#c\nb=2\nc=3",
         [](const char *f) {
             // The result adds up both hashes: b changed, d appended and c removed give 3. rm
             // works by key, as c goes although the file says c=3 and the hash holds an empty
             // value.
             Hash set({{"b", "20"}, {"d", "4"}});
             Hash rm({{"c", ""}});
             return YLIBCFileSetKeys(f, set.p, rm.p, nullptr);
         },
         3, kNoCode, "a=1\n#c\nb=20\nd=4\n"},
        {"hash keys on several lines: the first only", "a=1\na=2",
         [](const char *f) {
             // Unlike YLIBCFileSetKeyValue, the hash writer changes the first line of a and leaves
             // a=2 where it is. That last line gets its missing newline before n is appended.
             Hash set({{"a", "9"}, {"n", "new"}});
             return YLIBCFileSetKeys(f, set.p, nullptr, nullptr);
         },
         2, kNoCode, "a=9\na=2\nn=new\n"},
        {"hash writer creates a missing file", std::nullopt,
         [](const char *f) {
             Hash set({{"a", "1"}});
             return YLIBCFileSetKeys(f, set.p, nullptr, nullptr);
         },
         1, kNoCode, "a=1\n"},
    });
}

// 0x200 puts the new line after the anchor and 0x001 picks the last match, so 0x201 adds X below
// the second b. Without an anchor, 0x200 means the end of the file and 0 its beginning. An anchor
// that is not found changes nothing, yet a missing file is created with the line. A null text in
// YLIBCFileSetLine drops the line. YLIBCFileRemoveLine compares whole lines, so x goes three times
// while #x and xy stay. YLIBCFileReplaceSubStr counts replacements, not lines: aXbX and #XX give
// 4.
TEST(ConfWriter, LineWritersGiveExactBytes)
{
    RunRows({
        {"before the anchor", "a\nb\nc\n",
         [](const char *f) { return YLIBCFileAddLine(f, "b", "X", 0); }, 1, kNoCode, "a\nX\nb\nc\n"},
        {"after the last anchor", "a\nb\nb",
         [](const char *f) { return YLIBCFileAddLine(f, "b", "X", 0x201); }, 1, kNoCode,
         "a\nb\nb\nX\n"},
        {"appended in place", "a",
         [](const char *f) { return YLIBCFileAddLine(f, nullptr, "X", 0x200); }, 1, kNoCode,
         "a\nX\n"},
        {"first line", "a\n", [](const char *f) { return YLIBCFileAddLine(f, nullptr, "X", 0); }, 1,
         kNoCode, "X\na\n"},
        {"only line of an empty file", "",
         [](const char *f) { return YLIBCFileAddLine(f, nullptr, "X", 0); }, 1, kNoCode, "X\n"},
        {"missing file gets the line", std::nullopt,
         [](const char *f) { return YLIBCFileAddLine(f, "a", "X", 0); }, 1, kNoCode, "X\n"},
        {"anchor not found", "a\n", [](const char *f) { return YLIBCFileAddLine(f, "z", "X", 0); },
         0, 0x2000, "a\n"},
        {"set a line", "a=1\nb=2\nb=3\n",
         [](const char *f) { return YLIBCFileSetLine(f, "b=", "b=9", 0x001); }, 1, kNoCode,
         "a=1\nb=2\nb=9\n"},
        {"drop a line", "a=1\nb=2\n",
         [](const char *f) { return YLIBCFileSetLine(f, "A=", nullptr, 0x402); }, 1, kNoCode,
         "b=2\n"},
        {"set a line that is not there", "a=1\n",
         [](const char *f) { return YLIBCFileSetLine(f, "z", "z", 0); }, 0, 0x2000, "a=1\n"},
        {"remove exact lines, comments too", "x\n#x\nx\nxy\nx",
         [](const char *f) { return YLIBCFileRemoveLine(f, "x"); }, 3, kNoCode, "#x\nxy\n"},
        {"replace substrings everywhere", "aXbX\n#XX\n",
         [](const char *f) { return YLIBCFileReplaceSubStr(f, "X", "YY"); }, 4, kNoCode,
         "aYYbYY\n#YYYY\n"},
        {"replace an absent substring", "a\n",
         [](const char *f) { return YLIBCFileReplaceSubStr(f, "X", "Y"); }, 0, 0x2000, "a\n"},
    });
}

// YLIBCFileAddSection returns 0 and changes nothing if the section exists. A new section starts
// with a newline: in an empty file this leaves a blank line at the top, and after "a=1" it just
// ends that line. YLIBCFileSetSection writes the new pairs right below the header and the old
// comments after them, drops the old pairs and blank lines, and leaves other sections alone, even
// the missing newline after b=2.
TEST(ConfWriter, SectionWritersGiveExactBytes)
{
    RunRows({
        {"add to an existing section", "[s]\na=1\n",
         [](const char *f) {
             Hash h({{"k", "v"}});
             return YLIBCFileAddSection(f, "s", h.p, nullptr);
         },
         0, kNoCode, "[s]\na=1\n"},
        {"add to an empty file", "",
         [](const char *f) {
             Hash h({{"k", "v"}});
             return YLIBCFileAddSection(f, "s", h.p, nullptr);
         },
         1, kNoCode, "\n[s]\nk=v\n"},
        {"add to a missing file", std::nullopt,
         [](const char *f) {
             Hash h({{"k", "v"}});
             return YLIBCFileAddSection(f, "s", h.p, "%s = %s\n");
         },
         1, kNoCode, "\n[s]\nk = v\n"},
        {"add after a last line without newline", "a=1",
         [](const char *f) {
             Hash h({{"k", "v"}});
             return YLIBCFileAddSection(f, "s", h.p, nullptr);
         },
         1, kNoCode, "a=1\n[s]\nk=v\n"},
        {"rename and replace in one step", "x=0\n[s]\n#c\na=1\n\n[t]\nb=2",
         [](const char *f) {
             Hash h({{"k", "v"}});
             return YLIBCFileSetSection(f, "s", "u", h.p, nullptr);
         },
         1, kNoCode, "x=0\n[u]\nk=v\n#c\n[t]\nb=2"},
        {"a repeated header is written once", "[s]\na=1\n[s]  \nb=2\n",
         [](const char *f) {
             // The second header has blanks after it and still counts as s. Both blocks lose their
             // pairs, and the new ones are written once, under the first header.
             Hash h({{"k", "v"}});
             return YLIBCFileSetSection(f, "s", nullptr, h.p, nullptr);
         },
         1, kNoCode, "[s]\nk=v\n"},
        {"remove keeps the comments", "[s]\n;keep\na=1\n[t]\n",
         [](const char *f) { return YLIBCFileRemoveSection(f, "s"); }, 1, kNoCode, ";keep\n[t]\n"},
        {"remove a missing section", "a=1\n",
         [](const char *f) { return YLIBCFileRemoveSection(f, "s"); }, 0, 0x2000, "a=1\n"},
        {"section writers need the file", std::nullopt,
         [](const char *f) { return YLIBCFileRemoveSection(f, "s"); }, -1, 0x0900, std::nullopt},
        {"set one value twice: comments stay single", "[s]\n#c=1\na=1\n[t]\n",
         [](const char *f) {
             // Success is 0 and failure -1, so the sum is 0 just when both calls work. The second
             // call reads what the first wrote: #c=1 is a pair for YLIBCFileGetSection and a
             // comment line to keep, and it must not come out as both.
             const int first = YLIBCFileSetSectionValue(f, "s", "a", "2", "%s=%s\n");
             return first + YLIBCFileSetSectionValue(f, "s", "a", "3", "%s=%s\n");
         },
         0, kNoCode, "[s]\na=3\n#c=1\n[t]\n"},
        // An indented "#" line is a pair, not a comment: it is written back
        // as a pair (at the start of its line, where it reads as a comment
        // pair from then on), never dropped.
        {"an indented # pair survives", "[s]\n\t# valid users = bob\n#c=2\na=1\n[t]\n",
         [](const char *f) {
             // After the first call the line stands in the first column, so the second call meets
             // it in its other role, as a comment pair. It takes two calls to show that the line
             // survives in both forms and is not doubled.
             const int first = YLIBCFileSetSectionValue(f, "s", "a", "2", "%s=%s\n");
             return first + YLIBCFileSetSectionValue(f, "s", "a", "3", "%s=%s\n");
         },
         0, kNoCode, "[s]\na=3\n# valid users=bob\n#c=2\n[t]\n"},
        {"set a value of a missing section", "[t]\n",
         [](const char *f) { return YLIBCFileSetSectionValue(f, "s", "a", "2", "%s=%s\n"); }, -1,
         0x2200, "[t]\n"},
    });
}

// Text that would change the file's structure never reaches it.
TEST(ConfWriter, StructureChangingTextIsRefused)
{
    const std::string before = "[s]\na=1\n";
    // Each row expects -1 and an unchanged file, so before serves as the after field too. The row
    // keeps name as a bare pointer, so the text behind it must outlive RunRows.
    auto refused = [&](const char *name, std::function<int(const char *)> op, int code = 0x0D00) {
        return WriteRow{name, before, std::move(op), -1, code, before};
    };
    RunRows({
        refused("LF in a key", [](const char *f) { return YLIBCFileSetKeyValue(f, "a\nb", "1", nullptr); }),
        refused("CR in a value", [](const char *f) { return YLIBCFileSetKeyValue(f, "a", "1\r", nullptr); }),
        refused("= in a key", [](const char *f) { return YLIBCFileSetKeyValue(f, "a=b", "1", nullptr); }),
        refused("[ at the start of a key",
                [](const char *f) { return YLIBCFileSetKeyValue(f, "[x", "1", nullptr); }),
        refused("[ at the start of a section key",
                [](const char *f) {
                    // A line that begins with "[" ends the section when it is read, so this key
                    // would cut off itself and the pairs after it.
                    Hash h({{"[z", "1"}});
                    return YLIBCFileSetSection(f, "s", nullptr, h.p, nullptr);
                }),
        refused("format without newline",
                [](const char *f) { return YLIBCFileSetKeyValue(f, "a", "2", "%s=%s"); }),
        refused("format with another conversion",
                [](const char *f) { return YLIBCFileSetKeyValue(f, "a", "2", "%s=%s%d\n"); }),
        refused("LF in a hash value",
                [](const char *f) {
                    // Written as it is, this value would end the line after a=1 and start a
                    // section x.
                    Hash h({{"a", "1\n[x]"}});
                    return YLIBCFileSetKeys(f, h.p, nullptr, nullptr);
                }),
        refused("] in a section name",
                [](const char *f) {
                    Hash h({{"k", "v"}});
                    return YLIBCFileAddSection(f, "x]y", h.p, nullptr);
                }),
        refused("LF in a new section name",
                [](const char *f) {
                    Hash h({{"k", "v"}});
                    return YLIBCFileSetSection(f, "s", "u\nv", h.p, nullptr);
                }),
        refused("= in a section key",
                [](const char *f) {
                    // With the value v this would give the line k=x=v, where the first "=" ends
                    // the key: YLIBCFileGetKeyValue would find k with the value x=v.
                    Hash h({{"k=x", "v"}});
                    return YLIBCFileSetSection(f, "s", nullptr, h.p, nullptr);
                }),
        refused("section format lacking the newline",
                [](const char *f) {
                    Hash h({{"k", "v"}});
                    return YLIBCFileAddSection(f, "t", h.p, "%s=%s");
                }),
        refused("LF in a line", [](const char *f) { return YLIBCFileAddLine(f, nullptr, "x\ny", 0x200); }),
        refused("LF in a set line", [](const char *f) { return YLIBCFileSetLine(f, "a=", "x\ny", 0); }),
        refused("LF in a replacement", [](const char *f) { return YLIBCFileReplaceSubStr(f, "1", "\n"); }),
    });

    // Keys the key writers would never find again: each write would report
    // success and add one more line.
    std::deque<std::string> names;
    std::vector<WriteRow> unreadable;
    // The key reader strips blanks and a pair of quotes and skips lines that begin with "#" or
    // ";". So " a" would be written as " a=1" and read back as the key a, and "#a" would turn into
    // a comment.
    for (const char *key : {"", " a", "a\t", "\"a\"", "#a", ";a"}) {
        // The rows hold the c_str() of these names. A deque does not move its elements on
        // push_back, while a growing vector would move the strings and could leave the rows with
        // dangling pointers.
        names.push_back(std::string("key line of [") + key + "]");
        // key is captured by value because the lambda runs in RunRows, after the loop variable is
        // gone. The pointer itself stays good, as it points to a string literal.
        unreadable.push_back(refused(names.back().c_str(), [key](const char *f) {
            return YLIBCFileSetKeyValue(f, key, "1", nullptr);
        }));
        if (*key == '\0')
            continue;  // an empty key of the hash is skipped, not refused
        names.push_back(std::string("hash key of [") + key + "]");
        unreadable.push_back(refused(names.back().c_str(), [key](const char *f) {
            Hash h({{key, "1"}});
            return YLIBCFileSetKeys(f, h.p, nullptr, nullptr);
        }));
    }
    // "#a" is not in this list: the section reader takes a comment line with "=" as a pair, so
    // such a key can be found again.
    for (const char *key : {"", " a", "\"a\""}) {
        names.push_back(std::string("section key of [") + key + "]");
        unreadable.push_back(refused(names.back().c_str(), [key](const char *f) {
            return YLIBCFileSetSectionValue(f, "s", key, "2", "%s=%s\n");
        }));
    }
    RunRows(unreadable);
    // The check alone answers 0 with code 0x4000, while the key writer above turns the same format
    // into -1 with 0x0D00. A null format stands for the default and passes.
    EXPECT_EQ(YLIBCFileCheckFormat("%s=%s"), 0);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x4000);
    EXPECT_EQ(YLIBCFileCheckFormat("%s = \"%s\"\n"), 1);
    EXPECT_EQ(YLIBCFileCheckFormat(nullptr), 1);
}

TEST(ConfWriter, ReplacedFileKeepsOwnerAndModeAndIsANewFile)
{
    Prepare(std::nullopt);
    // Owner, group and mode differ from what root's new file of mode 0644 would have, so finding
    // them afterwards shows that the writer carried them over.
    writeFile(kFile, "a=1\nb=2\n", 0640, 1234, 5678);
    struct stat before;
    // Taken ahead of the write for the inode compare below. The replacement is made beside the old
    // file, so both exist at once and cannot share a number.
    ASSERT_EQ(stat(kFile.c_str(), &before), 0);
    ASSERT_EQ(YLIBCFileSetKeyValue(kFile.c_str(), "a", "9", nullptr), 1);
    struct stat after;
    ASSERT_EQ(stat(kFile.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, 1234u);
    EXPECT_EQ(after.st_gid, 5678u);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_NE(after.st_ino, before.st_ino);  // renamed over, never edited in place

    // Nothing to remove: the very same file stays, modification time included.
    ASSERT_EQ(YLIBCFileRemoveKey(kFile.c_str(), "zz"), 0);
    struct stat untouched;
    ASSERT_EQ(stat(kFile.c_str(), &untouched), 0);
    // The inode rules out a rename over the file, the modification time a rewrite in place.
    EXPECT_EQ(untouched.st_ino, after.st_ino);
    EXPECT_EQ(untouched.st_mtim.tv_nsec, after.st_mtim.tv_nsec);

    // A created file is not world-writable whatever the umask.
    const mode_t old = umask(0);
    // With a umask of 0 the system takes no bits away, so the 0644 checked below is the mode the
    // writer asks for.
    ASSERT_EQ(YLIBCFileSetKeyValue((kDir + "/new.conf").c_str(), "a", "1", nullptr), 1);
    // The umask belongs to the whole process, so it is put back for the code that follows.
    umask(old);
    struct stat created;
    ASSERT_EQ(stat((kDir + "/new.conf").c_str(), &created), 0);
    EXPECT_EQ(created.st_mode & 07777, 0644u);
}

// Every writer that fails leaves its target byte for byte as it was and no
// temporary file beside it.
TEST(ConfWriter, FailedWritesLeaveTheTargetIdentical)
{
    // Each call has something to change in the content built below: the keys and sec exist, and
    // other does not. A call without a match would return 0 and never reach the failing write, so
    // a new row needs a change that applies too.
    const std::vector<std::pair<const char *, std::function<int(const char *)>>> writers = {
        {"set key", [](const char *f) { return YLIBCFileSetKeyValue(f, "k5", "changed", nullptr); }},
        {"set keys",
         [](const char *f) {
             Hash h({{"k7", "changed"}});
             return YLIBCFileSetKeys(f, h.p, nullptr, nullptr);
         }},
        {"remove key", [](const char *f) { return YLIBCFileRemoveKey(f, "k5"); }},
        {"add line", [](const char *f) { return YLIBCFileAddLine(f, "k9=", "extra", 0); }},
        {"append line", [](const char *f) { return YLIBCFileAddLine(f, nullptr, "extra", 0x200); }},
        {"set line", [](const char *f) { return YLIBCFileSetLine(f, "k9=", "k9=x", 0); }},
        {"remove line", [](const char *f) { return YLIBCFileRemoveLine(f, "k3=value-3"); }},
        {"replace", [](const char *f) { return YLIBCFileReplaceSubStr(f, "value", "VALUE"); }},
        {"set section",
         [](const char *f) {
             Hash h({{"x", "y"}});
             return YLIBCFileSetSection(f, "sec", "new", h.p, nullptr);
         }},
        {"add section",
         [](const char *f) {
             Hash h({{"x", "y"}});
             return YLIBCFileAddSection(f, "other", h.p, nullptr);
         }},
        {"remove section", [](const char *f) { return YLIBCFileRemoveSection(f, "sec"); }},
    };
    // Whole pages of content: appending in place needs a new page too.
    std::string content = "[sec]\n";
    for (int i = 0; i < 2000; ++i)
        content += "k" + std::to_string(i) + "=value-" + std::to_string(i) + "\n";
    const std::size_t page = 4096;
    // Pads the file to whole pages with one comment line; the 2 stands for "#" and the newline.
    // The lines so far take 31786 bytes, 31788 % 4096 is 3116, so 980 dashes follow and the file
    // has 32768 bytes, or 8 pages.
    content += "#" + std::string(page - (content.size() + 2) % page, '-') + "\n";
    ASSERT_EQ(content.size() % page, 0u);

    // A folder that cannot be written: no temporary file can be made there.
    const std::string ro = "/srv/ro";
    writeFile(ro + "/t.conf", content);
    // Root is not held back by permission bits, so a chmod would not stop the writers, but a
    // read-only mount does. It takes two calls, because Linux ignores MS_RDONLY when a bind mount
    // is first made and applies it on the remount. The target has to be written before that.
    ASSERT_EQ(mount(ro.c_str(), ro.c_str(), nullptr, MS_BIND, nullptr), 0);
    ASSERT_EQ(mount(nullptr, ro.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0);
    // A volume with no room left for the copy.
    ylib_testing::Volume full("/srv/full", 24 * page);
    // The content takes 8 of the volume's 24 pages, which leaves the filler at most 16 to use up.
    // A second copy of the target then finds no room.
    writeFile(full.path() + "/t.conf", content);
    {
        FILE *fp = std::fopen((full.path() + "/filler").c_str(), "w");
        ASSERT_NE(fp, nullptr);
        const std::string block(page, 'f');
        // The flush is what reaches the volume: fwrite alone may just fill the stream's buffer and
        // report success on a full disk. The loop ends at the first page that does not fit.
        while (std::fwrite(block.data(), 1, block.size(), fp) == block.size() && std::fflush(fp) == 0) {
        }
        std::fclose(fp);
    }
    for (const std::string &dir : {ro, full.path()}) {
        const std::string target = dir + "/t.conf";
        for (const auto &[name, op] : writers) {
            SCOPED_TRACE(target + ": " + name);
            YLIBCErrorSetCode(0);
            EXPECT_EQ(op(target.c_str()), -1);
            // Two causes of failure share this check, so it asks for some code and not for a
            // certain one.
            EXPECT_NE(YLIBCErrorGetCode(), 0);
            EXPECT_EQ(readFile(target), content);
            std::vector<std::string> left = Leftovers(dir, target);
            // filler is the test's own file and not something a writer left.
            std::erase(left, "filler");
            EXPECT_EQ(left, std::vector<std::string>{});
        }
    }

    // A folder where the file should be.
    ylib_testing::makeDir(kDir + "/adir");
    EXPECT_EQ(YLIBCFileSetKeyValue((kDir + "/adir").c_str(), "a", "1", nullptr), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0900);
    // The temporary name is the path, ".<pid>" and ".XXXXXX": a path one
    // character longer than leaves room for both in 4096 bytes is refused,
    // the longest that fits is written.
    const std::size_t longest = 4095 - (1 + std::to_string(getpid()).size()) - 7;
    // For process id 1234 longest is 4095 - 5 - 7 = 4083; the suffixes bring the name to 4095
    // characters and the NUL is byte 4096. The twenty folders give a path of 4 + 20 * 200 = 4004
    // characters, which leaves 78 for the file name. The path is split this way because a single
    // name may not exceed 255 bytes on Linux.
    std::string deep = "/tmp";
    for (int i = 0; i < 20; ++i)
        deep += "/" + std::string(199, 'd');
    ylib_testing::makeDir(deep);
    // The longer path still fits in 4096 bytes itself, so writeFile can make the file, and the
    // refusal comes from the temporary name alone.
    for (const std::size_t len : {longest + 1, longest}) {
        const std::string path = deep + "/" + std::string(len - deep.size() - 1, 'f');
        ASSERT_EQ(path.size(), len);
        writeFile(path, "a=0\n");
        const bool fits = len == longest;
        YLIBCErrorSetCode(0);
        EXPECT_EQ(YLIBCFileSetKeyValue(path.c_str(), "a", "1", nullptr), fits ? 1 : -1);
        EXPECT_EQ(readFile(path), fits ? "a=1\n" : "a=0\n");
        if (!fits) {
            EXPECT_EQ(YLIBCErrorGetCode(), 0x0900);
        }
    }
}

// A child that writes when told: each byte on `go` starts one write, each
// finished write is reported with a byte on `done`. The kill can then land
// at a random moment after a known number of finished writes, however long
// the child takes to start or to write.
struct Writer {
    // Stays -1 if a pipe cannot be made and is -1 after a failed fork; the tests check it before
    // they use the pipes.
    pid_t pid = -1;
    int go = -1;
    int done = -1;

    template <typename Write>
    explicit Writer(Write write)
    {
        int goPipe[2];
        int donePipe[2];
        if (pipe(goPipe) != 0 || pipe(donePipe) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            // The child must close its own copy of this end, or its read below would never see the
            // end of the pipe after the parent closes go.
            close(goPipe[1]);
            close(donePipe[0]);
            char c;
            // n starts at 1 in each child, so the first write is odd whatever an earlier child
            // did.
            for (long n = 1; read(goPipe[0], &c, 1) == 1; ++n) {
                write(n);
                // The :: is needed because write names the callable here. The byte is sent after
                // the callable returns, so a received byte proves a finished write, while a
                // finished write may lack its byte if the kill falls between the two.
                if (::write(donePipe[1], "w", 1) != 1)
                    break;
            }
            // _exit skips the exit handlers and the stream buffers copied from the test process,
            // which would otherwise run or be flushed in the child as well.
            _exit(0);
        }
        close(goPipe[0]);
        // With this end left open in the parent, Finished would wait forever once the child is
        // dead, and the loop in Kill would not end.
        close(donePipe[1]);
        go = goPipe[1];
        done = donePipe[0];
    }
    bool Start() { return ::write(go, "g", 1) == 1; }
    // Waits until a report comes or the pipe ends; false after a kill means that no report is
    // left.
    bool Finished()
    {
        char c;
        return read(done, &c, 1) == 1;
    }
    // Kills it; the number of writes it reported finished meanwhile.
    int Kill()
    {
        // The order counts. waitpid returns when the child is dead, so no write can follow and the
        // test may read the file. Bytes already in the pipe outlive their sender, so the loop
        // picks up the reports sent before the kill and stops at the end of the pipe.
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        close(go);
        int late = 0;
        while (Finished())
            ++late;
        close(done);
        return late;
    }
};

// A writer killed at any moment leaves the old file or the new one, and a
// later writer removes the temporary files the killed ones left.
TEST(ConfWriter, KilledWriterLeavesOldOrNewContent)
{
    Prepare(std::nullopt);
    std::string body;
    // The length of the body makes a write last longer, which gives the kill a chance to land
    // inside it.
    for (int i = 0; i < 3000; ++i)
        body += "key" + std::to_string(i) + "=\"some value " + std::to_string(i) + "\"\n";
    // Write n sets B when n is odd, A when it is even.
    const std::string withA = body + "flip=A\n";
    const std::string withB = body + "flip=B\n";
    const auto after = [&](long n) -> const std::string & { return n % 2 ? withB : withA; };
    writeFile(kFile, withA);

    // A fixed seed repeats the same counts and delays in each run; where in the write the kill
    // lands still depends on the machine.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> finishedFirst(1, 4);
    std::uniform_int_distribution<int> delayUs(0, 3000);
    int sawA = 0;
    int sawB = 0;
    for (int round = 1; round <= 60; ++round) {
        Writer w([](long n) { YLIBCFileSetKeyValue(kFile.c_str(), "flip", n % 2 ? "B" : "A", nullptr); });
        ASSERT_GT(w.pid, 0);
        // At least one write finishes first, so it does not matter which content the round before
        // left in the file.
        const int k = finishedFirst(rng);
        for (int i = 0; i < k; ++i)
            ASSERT_TRUE(w.Start() && w.Finished());
        // One more write, killed at some moment of it (or after it ended).
        ASSERT_TRUE(w.Start());
        usleep(static_cast<useconds_t>(delayUs(rng)));
        const int late = w.Kill();
        const std::string now = readFile(kFile);
        // A late report means that write k + 1 ended before the kill, so its content must be
        // there. Without a report both contents are right, since the new file may be in place and
        // the report not yet sent. For k = 2 these are A from write 2 and B from write 3.
        if (late == 1) {
            EXPECT_EQ(now == after(k + 1), true) << "round " << round << ": a finished write is kept";
        } else if (now != after(k) && now != after(k + 1)) {
            ADD_FAILURE() << "round " << round << ": mixed content of " << now.size() << " bytes";
            break;
        }
        ++(now == withA ? sawA : sawB);
    }
    // Both contents have to turn up over the rounds, or the kills would have shown one side of the
    // switch alone.
    EXPECT_GT(sawA, 0);
    EXPECT_GT(sawB, 0);
    // The last round may have left a temporary file behind, and this complete write has to clear
    // it.
    ASSERT_EQ(YLIBCFileSetKeyValue(kFile.c_str(), "flip", "A", nullptr), 1);
    EXPECT_EQ(Leftovers(kDir, kFile), std::vector<std::string>{});
}

// A writer killed while it makes a missing file leaves no file or the whole
// one, never an empty or a short one.
TEST(ConfWriter, KilledCreatorLeavesNoFileOrTheWholeFile)
{
    Prepare(std::nullopt);
    // A value of this size gives a file of 4 + 300000 + 1 = 300005 bytes, so one written directly
    // under its final name could be caught half done.
    const std::string value(300000, 'v');
    const std::string whole = "big=" + value + "\n";
    std::mt19937 rng(777);
    std::uniform_int_distribution<int> delayUs(0, 4000);
    int absent = 0;
    int complete = 0;
    for (int round = 1; round <= 40; ++round) {
        // The round before may have finished its file, and with a file in place the writer would
        // replace it instead of creating it.
        unlink(kFile.c_str());
        // Capturing value by reference works across the fork, because the child has its own copy
        // of the memory.
        Writer w([&](long) { YLIBCFileSetKeyValue(kFile.c_str(), "big", value.c_str(), nullptr); });
        ASSERT_GT(w.pid, 0);
        ASSERT_TRUE(w.Start());
        usleep(static_cast<useconds_t>(delayUs(rng)));
        const int late = w.Kill();
        const std::optional<std::string> now = Content(kFile);
        // No file is a right outcome when the kill came early, but not once the child has reported
        // the write.
        if (!now) {
            EXPECT_EQ(late, 0) << "round " << round << ": a finished creation is kept";
            ++absent;
        } else if (*now == whole) {
            ++complete;
        } else {
            ADD_FAILURE() << "round " << round << ": " << now->size() << " of " << whole.size()
                          << " bytes";
            break;
        }
    }
    // A short file ends the loop early, so the sum also shows that all 40 rounds ran. How they
    // split is left open, since that depends on timing.
    EXPECT_EQ(absent + complete, 40);
    // Whatever the killed creators left is gone after the next write.
    ASSERT_EQ(YLIBCFileSetKeyValue(kFile.c_str(), "small", "1", nullptr), 1);
    EXPECT_EQ(Leftovers(kDir, kFile), std::vector<std::string>{});
}

// In /tmp, where anyone can plant a name, a writer refuses a target that is
// a link, someone else's file or not a regular file, leaves it and what it
// points to alone, and never waits on a FIFO. A missing target is made.
TEST(ConfWriter, PlantedTargetsInASharedFolderAreRefused)
{
    ylib_testing::makeDir("/etc/secret");
    writeFile("/etc/secret/key", "PASSWORD=hunter2\n", 0600);
    // 01777 is the usual mode of /tmp: anyone may add a name, and the sticky bit keeps users from
    // removing each other's files.
    ylib_testing::makeDir("/tmp/planted", 01777);
    // The two section writers below hold a reference to it, so it must live as long as they are
    // called.
    Hash pairs{{"a", "1"}};
    using WriteFn = std::function<int(const char *)>;
    const std::vector<std::pair<const char *, WriteFn>> writers = {
        {"set key", [](const char *f) { return YLIBCFileSetKeyValue(f, "a", "1", nullptr); }},
        {"set keys", [&](const char *f) {
             Hash set{{"a", "1"}};
             return YLIBCFileSetKeys(f, set.p, nullptr, nullptr);
         }},
        {"add line", [](const char *f) { return YLIBCFileAddLine(f, nullptr, "a=1", 0x200); }},
        {"set line", [](const char *f) { return YLIBCFileSetLine(f, "PASSWORD", "x", 0); }},
        {"remove key", [](const char *f) { return YLIBCFileRemoveKey(f, "PASSWORD"); }},
        {"replace", [](const char *f) { return YLIBCFileReplaceSubStr(f, "PASS", "x"); }},
        {"add section", [&](const char *f) { return YLIBCFileAddSection(f, "s", pairs.p, nullptr); }},
        {"set section", [&](const char *f) { return YLIBCFileSetSection(f, "s", nullptr, pairs.p, nullptr); }},
    };
    struct Plant {
        const char *name;
        // The ASSERT macros return from the function they stand in, so a failed plant ends this
        // call and not the test. The lstat after it then finds no file and stops the test.
        std::function<void(const std::string &)> make;
    };
    // A writer that followed the links would change key or create new. One that opened the FIFO in
    // the plain way could hang, since such an open waits for a process at the other end.
    const std::vector<Plant> plants = {
        {"link to a root-only file",
         [](const std::string &p) { ASSERT_EQ(symlink("/etc/secret/key", p.c_str()), 0); }},
        {"dangling link",
         [](const std::string &p) { ASSERT_EQ(symlink("/etc/secret/new", p.c_str()), 0); }},
        {"file of another user", [](const std::string &p) {
             // The text holds PASSWORD, so the writers that search for it would find a match, and
             // the refusal has to come from the owner. Permission bits would not stop root.
             writeFile(p, "PASSWORD=planted\n", 0644);
             ASSERT_EQ(chown(p.c_str(), 1000, 1000), 0);
         }},
        {"FIFO", [](const std::string &p) { ASSERT_EQ(mkfifo(p.c_str(), 0666), 0); }},
    };
    for (const auto &plant : plants) {
        for (const auto &[what, write] : writers) {
            const std::string target = std::string("/tmp/planted/update.message");
            // Each writer gets a new plant, so the damage of one call cannot be taken for that of
            // the next.
            unlink(target.c_str());
            plant.make(target);
            struct stat before {};
            // lstat looks at the name itself; stat would follow a link and fail for the dangling
            // one.
            ASSERT_EQ(lstat(target.c_str(), &before), 0);
            YLIBCErrorSetCode(0);
            EXPECT_EQ(write(target.c_str()), -1) << plant.name << ", " << what;
            EXPECT_EQ(YLIBCErrorGetCode(), 0x0900) << plant.name << ", " << what;
            struct stat now {};
            ASSERT_EQ(lstat(target.c_str(), &now), 0) << plant.name << ", " << what;
            // The same inode shows that the plant was not replaced by a new file under its name,
            // which a check of the content alone could miss.
            EXPECT_EQ(now.st_ino, before.st_ino) << plant.name << ", " << what;
            EXPECT_EQ(now.st_mtime, before.st_mtime) << plant.name << ", " << what;
            EXPECT_EQ(readFile("/etc/secret/key"), "PASSWORD=hunter2\n");
            EXPECT_FALSE(Content("/etc/secret/new")) << plant.name << ", " << what;
            EXPECT_EQ(Leftovers("/tmp/planted", target), std::vector<std::string>{})
                << plant.name << ", " << what;
        }
    }
    // Root's own file there is written, and a missing one made.
    const std::string mine = "/tmp/planted/mine.conf";
    writeFile(mine, "a=0\n", 0644);
    EXPECT_EQ(YLIBCFileSetKeyValue(mine.c_str(), "a", "1", nullptr), 1);
    EXPECT_EQ(readFile(mine), "a=1\n");
    const std::string fresh = "/tmp/planted/fresh.conf";
    EXPECT_EQ(YLIBCFileSetKeyValue(fresh.c_str(), "a", "1", nullptr), 1);
    EXPECT_EQ(readFile(fresh), "a=1\n");
}

// Writes that would lose something are refused: dropping a line of a
// missing file makes no file, and a section is never renamed onto another
// section's name (two headers of one name, whose pairs a later write drops).
TEST(ConfWriter, NoEmptyFileFromADropAndNoRenameOntoAnotherSection)
{
    Prepare(std::nullopt);
    YLIBCErrorSetCode(0);
    // With no file there is no line to drop, so the answer is the same 0 with 0x2000 as for a line
    // that an existing file lacks.
    EXPECT_EQ(YLIBCFileSetLine(kFile.c_str(), "a=", nullptr, 0), 0);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x2000);
    EXPECT_FALSE(Content(kFile));

    const std::string two = "[a]\nx=1\n[b]\ny=2\n";
    writeFile(kFile, two);
    Hash pairs{{"z", "3"}};
    // b is already there, so the call is refused as a whole: the pairs of a stay as well, since
    // name and pairs change in one write.
    EXPECT_EQ(YLIBCFileSetSection(kFile.c_str(), "a", "b", pairs.p, nullptr), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0xC000);
    EXPECT_EQ(readFile(kFile), two);
    EXPECT_EQ(Leftovers(kDir, kFile), std::vector<std::string>{});
    // c is free, so header and pairs change together: x=1 gives way to z=3 and [b] is left alone.
    EXPECT_EQ(YLIBCFileSetSection(kFile.c_str(), "a", "c", pairs.p, nullptr), 1);
    EXPECT_EQ(readFile(kFile), "[c]\nz=3\n[b]\ny=2\n");
}

TEST(ConfWriter, SmallFileOperations)
{
    char buf[64];
    ASSERT_EQ(YLIBCFileTmpName("/tmp/x.", buf, sizeof buf), 0);
    const std::string first = buf;
    ASSERT_EQ(YLIBCFileTmpName("/tmp/x.", buf, sizeof buf), 0);
    EXPECT_NE(first, buf);  // the counter moves on every call
    // rfind with position 0 can match just at the start, which makes this a test for the prefix,
    // the process id and the dash.
    EXPECT_EQ(first.rfind("/tmp/x." + std::to_string(getpid()) + "-", 0), 0u);
    // Twelve bytes cannot hold even the prefix, and buf still has the name from the call before.
    // The failed call must empty it, so that no stale or cut name is left to use.
    EXPECT_EQ(YLIBCFileTmpName("/tmp/a-rather-long-prefix.", buf, 12), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
    EXPECT_EQ(buf[0], '\0');

    // An array and not a pointer to a literal, because the call writes the chosen characters over
    // the X's. The finished name is then read back from tmpl.
    char tmpl[] = "/tmp/tf.XXXXXX";
    FILE *fp = YLIBCFileTempfileOpen(tmpl);
    ASSERT_NE(fp, nullptr);
    std::fputs("hello", fp);
    std::fclose(fp);
    EXPECT_EQ(readFile(tmpl), "hello");
    char bad[] = "/no/such/dir/tf.XXXXXX";
    EXPECT_EQ(YLIBCFileTempfileOpen(bad), nullptr);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0900);

    EXPECT_EQ(YLIBCFileTouch("/tmp/touched"), 0);
    EXPECT_EQ(readFile("/tmp/touched"), "");
    writeFile("/tmp/kept", "data");
    // Touching an existing file must not truncate it.
    EXPECT_EQ(YLIBCFileTouch("/tmp/kept"), 0);
    EXPECT_EQ(readFile("/tmp/kept"), "data");
    EXPECT_EQ(symlink("/tmp/planted-target", "/tmp/planted"), 0);
    // Never through a link: in /tmp a file of ours takes the link's place.
    EXPECT_EQ(YLIBCFileTouch("/tmp/planted"), 0);
    EXPECT_FALSE(Content("/tmp/planted-target"));
    struct stat planted {};
    // stat would follow a link that was still there, so lstat is needed to show that the name
    // itself is now a regular file.
    ASSERT_EQ(lstat("/tmp/planted", &planted), 0);
    EXPECT_TRUE(S_ISREG(planted.st_mode));
    EXPECT_EQ(YLIBCFileTouch(nullptr), -1);

    EXPECT_EQ(YLIBCFileRename("/tmp/kept", "/tmp/moved"), 0);
    EXPECT_EQ(YLIBCFileUnlink("/tmp/moved"), 0);
    // The unlink has already taken the file away, and removing a missing file is an error.
    EXPECT_EQ(YLIBCFileRemove("/tmp/moved"), -1);
}

}  // namespace
