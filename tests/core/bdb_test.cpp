/*
 * Exercises the key-value tables through the YLIBCBdb and YLIBCListDB calls, and checks what
 * reaches the disk with a second reader, the db_dump185 program. A typical test opens a table,
 * stores records, closes the handle, and then dumps or reopens the file; the close has to come
 * first because the tree is written there. Files the open must refuse are built by hand or with
 * the raw db185 library. Failures are told apart by the library's last error code, which is often
 * reset before a call so that an older code cannot pass for a new one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <utility>
#include <vector>

#include "core/internal/db185.h"
#include "testing/support/compare/byte_compare.h"
#include "testing/support/compare/list_items.h"
#include "testing/support/fixtures/table_damage.h"
#include "testing/support/root/fixture.h"
#include "ylib_bdb.h"
#include "ylib_error.h"
#include "ylib_list.h"

namespace {

using namespace ylib_testing;

// Takes the digits two at a time, so "6869" becomes "hi". An odd digit at the end is dropped, and
// text that does not begin with a hex digit makes std::stoi throw.
std::string unhex(const std::string &text)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return bytes;
}

// Another reader of the format: the records as db_dump185 lists them
// (raw key and value bytes), in file order.
struct Dump {
    // The dump's lines up to and including HEADER=END, kept so that a test can look for a table
    // property such as duplicates=1.
    std::vector<std::string> header;
    std::vector<std::pair<std::string, std::string>> records;
};

// Reads the file in another process, so the handle that wrote it must be closed before the call.
// Values come back as they are stored, still scrambled, since the dump program knows nothing of
// the scrambler.
Dump dump(const std::string &path)
{
    auto r = run({"db_dump185", path});
    EXPECT_EQ(r.status, 0) << r.err;
    Dump d;
    std::istringstream in(r.out);
    std::string line;
    bool data = false;
    std::vector<std::string> lines;
    while (std::getline(in, line)) {
        // Lines belong to the header until HEADER=END has been seen. That line is itself kept in
        // the header, and the next one is the first record line.
        if (!data) {
            d.header.push_back(line);
            data = line == "HEADER=END";
            continue;
        }
        if (line == "DATA=END")
            break;
        // Record lines are indented, so the leading blanks are cut before the digits are paired.
        lines.push_back(unhex(line.substr(line.find_first_not_of(' '))));
    }
    for (size_t i = 0; i + 1 < lines.size(); i += 2)
        d.records.emplace_back(lines[i], lines[i + 1]);
    return d;
}

// Some keys are stored with their closing zero and others without it, and the two forms are
// different keys to the table. With the zero, "USER1" is six bytes, the last one taken from the
// end of the C string itself.
std::string key(const char *text, bool withZero)
{
    return std::string(text, std::strlen(text) + (withZero ? 1 : 0));
}

// Passes the exact lengths, so neither the key nor the value gets a closing zero in the table.
int set(PYLIBBDB db, const std::string &k, const std::string &v)
{
    return YLIBCBdbSet(db, k.data(), k.size(), v.data(), v.size());
}

// The value of a key, or "<absent>".
std::string get(PYLIBBDB db, const std::string &k)
{
    // Starting from null and 0 leaves the allocation to the library, and the buffer must go back
    // through YLIBCBdbFree. Every failure gives "<absent>", not just a missing key; a test that
    // cares which one it was asks for the error code straight afterwards.
    void *buf = nullptr;
    size_t cb = 0;
    if (YLIBCBdbGet(db, k.data(), k.size(), &buf, &cb) != 0)
        return "<absent>";
    std::string v(static_cast<char *>(buf), cb);
    YLIBCBdbFree(buf);
    return v;
}

// Sets the access and change times to whole seconds, so that a stored sync time can be compared
// exactly. A failed assertion leaves this helper but not the test that called it.
void setMtime(const std::string &path, time_t t)
{
    struct utimbuf u {t, t};
    ASSERT_EQ(utime(path.c_str(), &u), 0);
}

TEST(BdbFile, ValuesAreStoredScrambledAndTheMetaRecordsWhereAnotherReaderFindsThem)
{
    writeFile("/tmp/src.conf", "a=1\n");
    setMtime("/tmp/src.conf", 1600000000);
    PYLIBBDB db = YLIBCBdbOpen("/tmp/t.db", O_RDWR | O_CREAT, 0);
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(YLIBCBdbDeprecatedSet(db, 0), 0);
    ASSERT_EQ(set(db, "alpha", "hello"), 0);
    ASSERT_EQ(set(db, "beta", "hello"), 0);
    ASSERT_EQ(YLIBCBdbConfSyncTimeSet(db, 1700000000), 0);
    ASSERT_EQ(YLIBCBdbFileSyncTimeSet(db, "/tmp/src.conf"), 0);
    ASSERT_EQ(YLIBCBdbClose(db), 0);

    const Dump d = dump("/tmp/t.db");
    // The expected order is that of the key bytes. '#' (0x23) sorts before the letters, so the
    // meta records lead, and the plain sync-time key comes before the one for a file because it is
    // the beginning of that longer key.
    const std::vector<std::string> keys = {
        key(YLIB_BDB_KEY_DEPRECATED, true), key(YLIB_BDB_KEY_SYNC_TIME, false),
        key("#ZELK@SYNC@TIME@/tmp/src.conf", true), "alpha", "beta"};
    ASSERT_EQ(d.records.size(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(hex(d.records[i].first), hex(keys[i])) << "record " << i;
    EXPECT_EQ(keys[0].size(), 17u);
    EXPECT_EQ(keys[1].size(), 15u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(d.records[i].second.size(), 4u) << "meta record " << i << " holds an int";
    // Scrambled, same length, and equal values are stored alike. Files
    // written by any build must keep reading back: the bytes are fixed.
    EXPECT_EQ(hex(d.records[3].second), "19ad609f57");
    EXPECT_EQ(d.records[4].second, d.records[3].second);

    // The table is opened afresh, so the answers below come from the file and not from pages the
    // first handle still held.
    db = YLIBCBdbOpen("/tmp/t.db", O_RDONLY, 0);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(get(db, "alpha"), "hello");
    EXPECT_EQ(get(db, "gamma"), "<absent>");
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_NOT_FOUND);
    EXPECT_EQ(YLIBCBdbDeprecatedGet(db), 0);
    // The stored time is 1700000000. Asking with that same second gives 0, and one second later
    // gives 1.
    EXPECT_EQ(YLIBCBdbIsNeedToRebuild(db, 1700000000), 0);
    EXPECT_EQ(YLIBCBdbIsNeedToRebuild(db, 1700000001), 1) << "a stale sync time";
    time_t synced = 0;
    EXPECT_EQ(YLIBCBdbFileSyncTimeGet(db, "/tmp/src.conf", &synced), 0);
    EXPECT_EQ(synced, 1600000000);
    void *raw = nullptr;
    ASSERT_EQ(YLIBCBdbConfSyncTimeGet(db, &raw), 0);
    // The stored time is four bytes wide, so it is copied into an int32_t; copying sizeof(time_t)
    // bytes could run past the end of the buffer.
    int32_t t = 0;
    std::memcpy(&t, raw, sizeof t);
    EXPECT_EQ(t, 1700000000);
    YLIBCBdbFree(raw);
    EXPECT_EQ(YLIBCBdbClose(db), 0);
}

// The scrambled bytes of "hello" under each key source.
std::string scrambledHello()
{
    // O_TRUNC drops what an earlier call left, so the first record of the dump is the one stored
    // here. The key settings must be written before the call, as the value is scrambled on its way
    // in.
    PYLIBBDB db = YLIBCBdbOpen("/tmp/key.db", O_RDWR | O_CREAT | O_TRUNC, 0);
    EXPECT_NE(db, nullptr);
    EXPECT_EQ(set(db, "k", "hello"), 0);
    EXPECT_EQ(YLIBCBdbClose(db), 0);
    const Dump d = dump("/tmp/key.db");
    // An empty dump gives an empty string, which fails the caller's comparison instead of indexing
    // a record that is not there.
    return d.records.empty() ? "" : hex(d.records[0].second);
}

TEST(BdbFile, TheScramblerKeyIsASettingOfItsOwn)
{
    // These two names differ from the scrambler's own only in their prefix. The stored bytes must
    // equal those of the first test, which ran without any settings file of its own.
    writeFile("/etc.defaults/zelkinfo.conf", "strcrypt_word=\"other\"\nstrcrypt_salt=\"Xy\"\n");
    EXPECT_EQ(scrambledHello(), "19ad609f57") << "the cipher's settings are not the scrambler's";
}

TEST(BdbFile, TheScramblerKeySettingsReplaceTheBuiltInOnes)
{
    // With other settings the bytes must change but not their number: five bytes of "hello" are
    // still ten hex digits. Reading the value back under the same settings shows that scrambling
    // and unscrambling use the same key.
    writeFile("/etc.defaults/zelkinfo.conf", "dbscramble_word=\"other\"\ndbscramble_salt=\"Xy\"\n");
    const std::string scrambled = scrambledHello();
    EXPECT_NE(scrambled, "19ad609f57");
    EXPECT_EQ(scrambled.size(), 10u);
    PYLIBBDB db = YLIBCBdbOpen("/tmp/key.db", O_RDONLY, 0);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(get(db, "k"), "hello");
    YLIBCBdbClose(db);
}

TEST(BdbFile, DuplicateKeysHoldSeveralValuesButMetaRecordsOnlyOne)
{
    // The last argument, 1, lets a key hold several values. A key beginning with '#' is the
    // exception: its second store replaces the first, so "#m" ends with "y" alone while "k" keeps
    // both v1 and v2.
    PYLIBBDB db = YLIBCBdbOpen("/tmp/dup.db", O_RDWR | O_CREAT, 1);
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(set(db, "k", "v1"), 0);
    ASSERT_EQ(set(db, "k", "v2"), 0);
    ASSERT_EQ(set(db, "#m", "x"), 0);
    ASSERT_EQ(set(db, "#m", "y"), 0);
    EXPECT_EQ(get(db, "#m"), "y");

    std::vector<std::string> seen;
    void *k = nullptr, *v = nullptr;
    size_t ck = 0, cv = 0;
    ASSERT_EQ(YLIBCBdbCursorSetType(db, YLIB_BDB_CURSOR_FIRST), 0);
    // The same two buffers serve every read, and the library may enlarge them on the way, so their
    // contents are copied out before the next call and they are freed once, after the walk. The
    // move is set to "next" after the first read; left at "first", the loop would fetch the same
    // record for ever.
    while (YLIBCBdbCursorGet(db, 0, &k, &ck, &v, &cv) == 0) {
        seen.push_back(std::string(static_cast<char *>(k), ck) + "=" +
                       std::string(static_cast<char *>(v), cv));
        YLIBCBdbCursorSetType(db, YLIB_BDB_CURSOR_NEXT);
    }
    // The loop ends on any failure, so the code is checked to show that the walk reached the end
    // of the table and did not break off earlier.
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_DB_END);
    std::sort(seen.begin(), seen.end());  // the order of equal keys is the B-tree's
    EXPECT_EQ(seen, (std::vector<std::string>{"#m=y", "k=v1", "k=v2"}));

    ASSERT_EQ(YLIBCBdbDelete(db, "k", 1), 0) << "removes every value of the key";
    EXPECT_EQ(get(db, "k"), "<absent>");
    // A second removal fails with "not found", which shows that the first one took both values and
    // not just one of them.
    EXPECT_EQ(YLIBCBdbDelete(db, "k", 1), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_NOT_FOUND);
    YLIBCBdbFree(k);
    YLIBCBdbFree(v);
    ASSERT_EQ(YLIBCBdbClose(db), 0);

    const Dump d = dump("/tmp/dup.db");
    // The duplicates property is written into the file itself, where the other reader finds it
    // too.
    EXPECT_NE(std::find(d.header.begin(), d.header.end(), "duplicates=1"), d.header.end());
    ASSERT_EQ(d.records.size(), 1u);
    EXPECT_EQ(d.records[0].first, "#m");
}

TEST(BdbCursor, WalksInBothDirectionsAndSkipsMetaRecordsWhenAsked)
{
    PYLIBBDB db = YLIBCBdbOpen("/tmp/walk.db", O_RDWR | O_CREAT, 0);
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(YLIBCBdbConfSyncTimeSet(db, 5), 0);
    ASSERT_EQ(set(db, "#other", "m"), 0);
    for (const char *k : {"c", "a", "b"})
        ASSERT_EQ(set(db, k, std::string("value of ") + k), 0);

    // One row is one whole walk. The rows starting at a key show that an absent key leads to the
    // next one in order: "bb" lands on "c". Starting at "#" with skip set passes both meta records
    // and begins at "a", while without skip it begins at the first meta record.
    struct Case {
        int first;          // move of the first read, then next (or previous)
        const char *search; // key for the move "at key"
        int skip;
        std::vector<std::string> want;
    } cases[] = {
        {YLIB_BDB_CURSOR_FIRST, nullptr, 1, {"a", "b", "c"}},
        {YLIB_BDB_CURSOR_FIRST, nullptr, 0, {"#ZELK@SYNC@TIME", "#other", "a", "b", "c"}},
        {YLIB_BDB_CURSOR_LAST, nullptr, 1, {"c", "b", "a"}},
        {YLIB_BDB_CURSOR_LAST, nullptr, 0, {"c", "b", "a", "#other", "#ZELK@SYNC@TIME"}},
        {YLIB_BDB_CURSOR_KEY, "b", 1, {"b", "c"}},
        {YLIB_BDB_CURSOR_KEY, "bb", 1, {"c"}},
        {YLIB_BDB_CURSOR_KEY, "#", 1, {"a", "b", "c"}},
        {YLIB_BDB_CURSOR_KEY, "#", 0, {"#ZELK@SYNC@TIME", "#other", "a", "b", "c"}},
    };
    for (const auto &c : cases) {
        void *k = nullptr, *v = nullptr;
        size_t ck = 0, cv = 0;
        // The search key goes in through the same pointer that the found key comes out of, and
        // that buffer is later released with YLIBCBdbFree. It must therefore be heap memory; the
        // string literal itself could be neither overwritten nor freed.
        if (c.search) {
            ck = std::strlen(c.search);
            k = std::malloc(ck);
            std::memcpy(k, c.search, ck);
        }
        ASSERT_EQ(YLIBCBdbCursorSetType(db, c.first), 0);
        // A walk from the last record goes backwards; those from the first record or from a key go
        // forwards.
        const int then = c.first == YLIB_BDB_CURSOR_LAST ? YLIB_BDB_CURSOR_PREV : YLIB_BDB_CURSOR_NEXT;
        std::vector<std::string> got;
        while (YLIBCBdbCursorGet(db, c.skip, &k, &ck, &v, &cv) == 0) {
            const std::string name(static_cast<char *>(k), ck);
            got.push_back(name);
            // The ordinary keys are single letters and the meta keys are longer, so this picks out
            // the records whose value was stored as "value of " and the key.
            if (name.size() == 1) {
                EXPECT_EQ(std::string(static_cast<char *>(v), cv), "value of " + name);
            }
            YLIBCBdbCursorSetType(db, then);
        }
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_DB_END);
        EXPECT_EQ(got, c.want) << "first move " << c.first << " skip " << c.skip
                               << (c.search ? std::string(" at ") + c.search : "");
        YLIBCBdbFree(k);
        YLIBCBdbFree(v);
    }
    // Numbers on either side of the known moves are refused when the move is set, before any read
    // could use them.
    EXPECT_EQ(YLIBCBdbCursorSetType(db, 0), -1);
    EXPECT_EQ(YLIBCBdbCursorSetType(db, 6), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    ASSERT_EQ(YLIBCBdbClose(db), 0);

    // A new handle starts with the move "next": its first read is the first
    // record.
    db = YLIBCBdbOpen("/tmp/walk.db", O_RDONLY, 0);
    ASSERT_NE(db, nullptr);
    void *k = nullptr, *v = nullptr;
    size_t ck = 0, cv = 0;
    // No move has been set on this handle. With skip on, the first read also passes the two meta
    // records and stops at "a".
    ASSERT_EQ(YLIBCBdbCursorGet(db, 1, &k, &ck, &v, &cv), 0);
    EXPECT_EQ(std::string(static_cast<char *>(k), ck), "a");
    YLIBCBdbFree(k);
    YLIBCBdbFree(v);
    YLIBCBdbClose(db);
}

TEST(BdbFile, SyncTimesOfFilesAndTheDeprecatedMark)
{
    writeFile("/tmp/passwd", "root:x:0:0::/root:/bin/sh\n");
    setMtime("/tmp/passwd", 1600000000);
    PYLIBBDB db = YLIBCBdbOpen("/tmp/sync.db", O_RDWR | O_CREAT, 0);
    ASSERT_NE(db, nullptr);

    // Clears the code left by earlier calls, so that "not found" below must come from this one.
    YLIBCErrorSet(0, nullptr, 0);
    // Without a stored sync time the question has no answer, so the result is -1 and not 1. The
    // per-file check further down differs: there, nothing stored counts as changed.
    EXPECT_EQ(YLIBCBdbIsNeedToRebuild(db, 1600000000), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_NOT_FOUND);
    EXPECT_EQ(YLIBCBdbDeprecatedGet(db), -1);
    EXPECT_EQ(YLIBCBdbFileIsChanged(db, "/tmp/passwd", 0), 1) << "nothing stored yet";

    ASSERT_EQ(YLIBCBdbFileSyncTimeSet(db, "/tmp/passwd"), 0);
    EXPECT_EQ(YLIBCBdbFileIsChanged(db, "/tmp/passwd", 0), 0);
    setMtime("/tmp/passwd", 1600000010);
    EXPECT_EQ(YLIBCBdbFileIsChanged(db, "/tmp/passwd", 0), 1);
    // The last argument is the difference in seconds that is still accepted. Stored 1600000000
    // against 1600000010 differs by 10, so 9 reports a change and 10 does not.
    EXPECT_EQ(YLIBCBdbFileIsChanged(db, "/tmp/passwd", 9), 1);
    EXPECT_EQ(YLIBCBdbFileIsChanged(db, "/tmp/passwd", 10), 0);
    // Now the file is 10 seconds older than the stored time. The size of the difference counts and
    // not its sign, so an older copy put back in place is noticed as well.
    setMtime("/tmp/passwd", 1599999990);
    EXPECT_EQ(YLIBCBdbFileIsChanged(db, "/tmp/passwd", 9), 1) << "older counts too";

    EXPECT_EQ(YLIBCBdbFileIsChanged(db, "/tmp/nosuch", 0), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_STAT);
    EXPECT_EQ(YLIBCBdbFileSyncTimeSet(db, "/tmp/nosuch"), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_STAT);
    // The key holds at most 256 bytes: paths up to 239 characters.
    const std::string path239 = "/tmp/" + std::string(234, 'p');
    // The prefix #ZELK@SYNC@TIME@ is 16 bytes, so 16 + 239 + the closing zero make exactly 256,
    // and one more character is too many. Neither file exists: the shorter path gets as far as the
    // stat error, while the longer one is refused for its length first.
    const std::string path240 = path239 + "p";
    EXPECT_EQ(YLIBCBdbFileSyncTimeSet(db, path239.c_str()), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_STAT);
    EXPECT_EQ(YLIBCBdbFileSyncTimeSet(db, path240.c_str()), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BUFFER_SMALL);

    // A record of the wrong size is unreadable, not a time.
    ASSERT_EQ(set(db, key("#ZELK@SYNC@TIME@/tmp/odd", true), "abc"), 0);
    // The record holds three bytes where a time takes four. It is reported as a read error, apart
    // from "not found", so a caller can tell a bad record from a missing one.
    time_t t = 0;
    EXPECT_EQ(YLIBCBdbFileSyncTimeGet(db, "/tmp/odd", &t), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_READ);

    ASSERT_EQ(YLIBCBdbDeprecatedSet(db, 0), 0);
    // The second store replaces the first, so the mark reads 1.
    ASSERT_EQ(YLIBCBdbDeprecatedSet(db, 1), 0);
    EXPECT_EQ(YLIBCBdbDeprecatedGet(db), 1);
    ASSERT_EQ(YLIBCBdbClose(db), 0);

    // The capture must exist before the calls below, whose messages it waits for.
    ylib_testing::SyslogCapture log;
    YLIBCErrorSet(0, nullptr, 0);
    EXPECT_EQ(YLIBCBdbFileSyncTimeSet(nullptr, "/tmp/passwd"), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    EXPECT_TRUE(log.waitFor("Invaild Argument (((void *)0) != pDb)=[0]"));
    // The handle is just a non-null address and no table. It gets the call past the handle check
    // to the one for the null time pointer, which must refuse before anything reads through the
    // handle.
    EXPECT_EQ(YLIBCBdbFileSyncTimeGet(reinterpret_cast<PYLIBBDB>(&t), "/x", nullptr), -1);
    EXPECT_TRUE(log.waitFor("Invaild Argument (NULL != ptimeSync)=[0]"));
    EXPECT_EQ(YLIBCBdbIsNeedToRebuild(nullptr, 0), -1);
    EXPECT_EQ(YLIBCBdbDeprecatedGet(nullptr), -1);
    EXPECT_EQ(YLIBCBdbClose(nullptr), -1);
}

TEST(BdbOpen, RefusesBadArgumentsAndFilesAndRemovesOnlyADamagedDatabase)
{
    // A valid database that refused flags must leave alone.
    PYLIBBDB db = YLIBCBdbOpen("/tmp/good.db", O_RDWR | O_CREAT, 0);
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(set(db, "k", "v"), 0);
    ASSERT_EQ(YLIBCBdbClose(db), 0);
    // Keeps the table's bytes, so that the end of the test can show that the refused flags left it
    // unchanged.
    const std::string good = readFile("/tmp/good.db");
    writeFile("/tmp/text.db", "hello, I am not a B-tree\n");
    writeFile("/tmp/target.txt", "precious\n");
    ASSERT_EQ(symlink("/tmp/target.txt", "/tmp/link.db"), 0);
    ylib_testing::makeDir("/tmp/folder.db");

    ylib_testing::SyslogCapture log;
    // Each row pairs a path and open flags with the error code expected. The rows on good.db are
    // refused for their flags alone, since the file itself opens; the later rows have acceptable
    // flags and fail because of what stands at the path.
    struct Case {
        const char *path;
        int flags;
        int code;
    } cases[] = {
        {nullptr, O_RDWR, YLIB_ERR_BAD_PARAM},
        {"", O_RDWR, YLIB_ERR_BAD_PARAM},
        {"/tmp/good.db", O_WRONLY, YLIB_ERR_BAD_PARAM},
        {"/tmp/good.db", O_RDWR | O_NOFOLLOW, YLIB_ERR_BAD_PARAM},
        {"/tmp/good.db", O_RDWR | O_CLOEXEC, YLIB_ERR_BAD_PARAM},
        {"/tmp/nosuch.db", O_RDWR, YLIB_ERR_NOT_EXIST},
        {"/tmp/link.db", O_RDWR | O_CREAT, YLIB_ERR_OPEN},
        {"/tmp/folder.db", O_RDWR, YLIB_ERR_OPEN},
        {"/tmp/text.db", O_RDWR, YLIB_ERR_DB_FORMAT},
    };
    for (const auto &c : cases) {
        YLIBCErrorSet(0, nullptr, 0);
        EXPECT_EQ(YLIBCBdbOpen(c.path, c.flags, 0), nullptr) << (c.path ? c.path : "NULL");
        EXPECT_EQ(YLIBCErrorGetCode(), c.code) << (c.path ? c.path : "NULL") << " " << c.flags;
    }
    EXPECT_EQ(readFile("/tmp/good.db"), good);
    EXPECT_EQ(readFile("/tmp/target.txt"), "precious\n") << "never through a link";
    struct stat st;
    // lstat looks at the link itself, so this shows that the link was not removed either.
    EXPECT_EQ(lstat("/tmp/link.db", &st), 0);
    // Text that is no B-tree at all is deleted by the open. A real table with damaged pages is
    // treated differently: it is refused but stays in place, as the next test shows.
    EXPECT_NE(stat("/tmp/text.db", &st), 0) << "a damaged database is removed to be rebuilt";
    EXPECT_TRUE(log.waitFor("[/tmp/text.db] format error, remove it."));
    EXPECT_NE(stat("/tmp/nosuch.db", &st), 0) << "nothing created without O_CREAT";
}

// A table of several levels of pages, keys and values on overflow pages
// among them, damaged: the library would follow the damage (and fault or
// loop), so the open refuses it with the format code and says why, and
// leaves the file as it is for its owner to rebuild or mend.
TEST(BdbOpen, ADamagedTableIsRefusedAndLeftAsItIs)
{
    using ylib_testing::TableDamage;
    const std::string path = "/tmp/damaged.db";
    db185_btreeinfo info{};
    // Small pages make 300 records spread over many of them. The table is written with the raw
    // library because the page size is chosen here.
    info.psize = 512;
    db185 *raw = dbopen(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644, DB185_BTREE, &info);
    ASSERT_NE(raw, nullptr);
    for (int i = 0; i < 300; ++i) {
        // 7 and 300 share no factor, so i * 7 % 300 takes each value from 0 to 299 once: 300
        // different keys, stored out of order. Every fiftieth value is 2000 bytes, too long for a
        // 512-byte page, so six values go to overflow pages.
        const std::string k = "key" + std::to_string(i * 7 % 300);
        const std::string v = i % 50 == 0 ? std::string(2000, 'v') : "value";
        db185_dbt dk{const_cast<char *>(k.data()), k.size()};
        db185_dbt dv{const_cast<char *>(v.data()), v.size()};
        ASSERT_EQ(raw->put(raw, &dk, &dv, 0), 0);
    }
    ASSERT_EQ(raw->close(raw), 0);
    const std::string sound = readFile(path);
    // Without this check, the refusals below could come from the way the table was made and not
    // from the damage.
    PYLIBBDB db = YLIBCBdbOpen(path.c_str(), O_RDONLY, 0);
    ASSERT_NE(db, nullptr) << "the sound table opens";
    YLIBCBdbClose(db);

    ylib_testing::SyslogCapture log;
    for (const TableDamage damage : {TableDamage::Truncated, TableDamage::LinkPastEnd,
                                     TableDamage::SelfLink, TableDamage::WrongPageSize}) {
        SCOPED_TRACE(ylib_testing::damageName(damage));
        // Every kind of damage starts from the sound bytes, so one does not build on another.
        writeFile(path, sound);
        ylib_testing::damageTable(path, damage);
        const std::string damaged = readFile(path);
        YLIBCErrorSetCode(0);
        EXPECT_EQ(YLIBCBdbOpen(path.c_str(), O_RDWR, 0), nullptr);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_DB_FORMAT);
        // The open asked for read and write access, and still the damaged bytes must be exactly as
        // they were.
        EXPECT_EQ(readFile(path), damaged);
        EXPECT_TRUE(log.waitFor("[/tmp/damaged.db] is damaged: "));
    }

    // A table this process wrote itself is not read through again at its
    // next open; damage done after that write, keeping the size, still is.
    writeFile(path, sound);
    PYLIBBDB rw = YLIBCBdbOpen(path.c_str(), O_RDWR, 0);
    ASSERT_NE(rw, nullptr);
    ASSERT_EQ(YLIBCBdbSet(rw, "written", 7, "here", 4), 0);
    ASSERT_EQ(YLIBCBdbClose(rw), 0);
    // This open follows the process's own write and has to succeed; the damage done next must not
    // slip by on the strength of it.
    rw = YLIBCBdbOpen(path.c_str(), O_RDWR, 0);
    ASSERT_NE(rw, nullptr) << "the table it wrote opens";
    ASSERT_EQ(YLIBCBdbClose(rw), 0);
    const std::string written = readFile(path);
    ylib_testing::damageTable(path, TableDamage::LinkPastEnd);
    // Makes sure that the damage kept the file's length, so the refusal below cannot rest on a
    // changed size.
    ASSERT_EQ(readFile(path).size(), written.size());
    YLIBCErrorSetCode(0);
    EXPECT_EQ(YLIBCBdbOpen(path.c_str(), O_RDWR, 0), nullptr);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_DB_FORMAT);
}

TEST(BdbOpen, AZeroLengthFileIsAnEmptyDatabase)
{
    writeFile("/tmp/empty.db", "");
    PYLIBBDB db = YLIBCBdbOpen("/tmp/empty.db", O_RDWR, 0);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(get(db, "k"), "<absent>");
    void *k = nullptr, *v = nullptr;
    size_t ck = 0, cv = 0;
    // Finding no first record is the ordinary end of a walk, reported with the end code and not as
    // a read error.
    EXPECT_EQ(YLIBCBdbCursorGet(db, 0, &k, &ck, &v, &cv), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_DB_END);
    // The empty file becomes a proper table once a record is stored and the handle closed, which
    // the dump then confirms from outside.
    ASSERT_EQ(set(db, "k", "v"), 0);
    ASSERT_EQ(YLIBCBdbClose(db), 0);
    const Dump d = dump("/tmp/empty.db");
    ASSERT_EQ(d.records.size(), 1u);
    EXPECT_EQ(d.records[0].first, "k");
}

TEST(BdbOpen, NewFilesAre0644AndKeptModesLoseOnlyWriteBitsForOthers)
{
    // A mask of 077 would turn a requested 0644 into 0600, so the expected 0644 shows that the new
    // file's mode does not depend on the caller's mask. The old mask is put back at once, so the
    // files made later are not affected.
    const mode_t old = umask(077);
    PYLIBBDB db = YLIBCBdbOpen("/tmp/new.db", O_RDWR | O_CREAT, 0);
    umask(old);
    ASSERT_NE(db, nullptr);
    const int fd = db->db->fd(db->db);
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC) << "programs run later must not inherit it";
    ASSERT_EQ(YLIBCBdbClose(db), 0);

    // Tables that others could have written are mended only in a folder of
    // root's own; in /tmp they are not trusted at all (see the planted files
    // below).
    ylib_testing::makeDir("/etc/dbmodes");
    struct Case {
        const char *path;
        mode_t before;  // 0: the file is new
        mode_t after;
    } cases[] = {{"/tmp/new.db", 0, 0644}, {"/tmp/private.db", 0600, 0600},
                 {"/etc/dbmodes/open.db", 0666, 0644}, {"/etc/dbmodes/group.db", 0660, 0640}};
    for (const auto &c : cases) {
        // The new file was made above and is only looked at. The others are written with the mode
        // given and opened once for writing, which is when the mode is mended: 0666 becomes 0644
        // and 0660 becomes 0640, while 0600 has nothing to lose.
        if (c.before != 0) {
            writeFile(c.path, "", c.before);
            db = YLIBCBdbOpen(c.path, O_RDWR, 0);
            ASSERT_NE(db, nullptr) << c.path;
            YLIBCBdbClose(db);
        }
        struct stat st;
        ASSERT_EQ(stat(c.path, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.after) << c.path;
    }
}

TEST(BdbClose, AFailedCloseIsReportedBecauseTheTreeIsWrittenThere)
{
    ylib_testing::Volume volume("/volume1", 256 * 1024);
    // Fill the volume, so that only the database's own pages find no room.
    const int fill = open("/volume1/filler", O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fill, 0);
    std::vector<char> block(4096, 'f');
    // Writes until the volume takes no more. This must come before the table is opened, so that
    // its pages are what runs out of room.
    while (write(fill, block.data(), block.size()) > 0) {
    }
    close(fill);

    PYLIBBDB db = YLIBCBdbOpen("/volume1/t.db", O_RDWR | O_CREAT, 0);
    ASSERT_NE(db, nullptr);
    // The store succeeds on a full volume because the page is still held in memory. The lack of
    // space shows at the close, so a caller who ignores that result loses the record without
    // notice.
    ASSERT_EQ(set(db, "k", "v"), 0);
    YLIBCErrorSet(0, nullptr, 0);
    EXPECT_EQ(YLIBCBdbClose(db), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_NO_SPACE);
    // ... and the file is no longer held open.
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        // With an error code passed in, a descriptor that has gone by the time it is read gives an
        // empty path instead of an exception.
        std::error_code ec;
        EXPECT_NE(std::filesystem::read_symlink(entry.path(), ec).string(), "/volume1/t.db");
    }
}

TEST(BdbFile, GetAndCursorGrowTheCallersBuffers)
{
    PYLIBBDB db = YLIBCBdbOpen("/tmp/grow.db", O_RDWR | O_CREAT, 0);
    ASSERT_NE(db, nullptr);
    const std::string big(5000, 'x');
    ASSERT_EQ(set(db, "big", big), 0);
    ASSERT_EQ(set(db, "small", "s"), 0);
    void *buf = nullptr;
    size_t cb = 0;
    ASSERT_EQ(YLIBCBdbGet(db, "small", 5, &buf, &cb), 0);
    EXPECT_EQ(cb, 1u);
    // The buffer that came back holding one byte now has to take 5000. The last read goes back to
    // one byte in the large buffer, so cb must tell the length of the value and not the room there
    // is; the string is built from it.
    ASSERT_EQ(YLIBCBdbGet(db, "big", 3, &buf, &cb), 0);
    EXPECT_EQ(cb, big.size());
    EXPECT_EQ(std::string(static_cast<char *>(buf), cb), big);
    ASSERT_EQ(YLIBCBdbGet(db, "small", 5, &buf, &cb), 0);
    EXPECT_EQ(std::string(static_cast<char *>(buf), cb), "s");
    YLIBCBdbFree(buf);

    // A key or value of length zero and a null key are refused as bad parameters, each by its own
    // call. The table is not searched for them, or the first would give "not found".
    EXPECT_EQ(YLIBCBdbGet(db, "k", 0, &buf, &cb), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    EXPECT_EQ(YLIBCBdbSet(db, "k", 1, "v", 0), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    EXPECT_EQ(YLIBCBdbDelete(db, nullptr, 1), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    ASSERT_EQ(YLIBCBdbClose(db), 0);
}

// The list belongs to the caller, who frees it with YLIBCSzListFree. The push takes the address of
// the pointer because a list that grows may move to another block.
PYLIBSZLIST newListOf(std::initializer_list<const char *> items)
{
    PYLIBSZLIST l = YLIBCSzListAlloc(512);
    for (const char *s : items)
        EXPECT_GE(YLIBCSzListPush(&l, s), 0);
    return l;
}

TEST(ListDB, ListsRoundTripUnderTheirUpperCasedNames)
{
    PYLIBBDB db = YLIBCBdbOpen("/tmp/lists.db", O_RDWR | O_CREAT, 0);
    ASSERT_NE(db, nullptr);
    PYLIBSZLIST sorted = newListOf({"b", "a", "c"});
    // The sort order is a field of the list and is stored with it, so the list read back must
    // still say how it is sorted.
    YLIBCSzListSort(sorted, YLIB_SZLIST_SORT_CMP);
    ASSERT_EQ(YLIBCListDBSet(db, "Admins", sorted), 0);
    PYLIBSZLIST gaps = YLIBCSzListAlloc(512);
    // Inserting at index 2 of an empty list leaves items 0 and 1 as gaps. The empty string pushed
    // next is a real item at index 3, and the two kinds must still be told apart after the round
    // trip.
    ASSERT_EQ(YLIBCSzListInsert(&gaps, 2, "third"), 2);
    ASSERT_GE(YLIBCSzListPush(&gaps, ""), 0);
    ASSERT_EQ(YLIBCListDBSet1(db, "user1", gaps, 0), 0);

    PYLIBSZLIST back = YLIBCListDBGet(db, "admins");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(ylib_testing::listItems(back), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(back->sortMode, YLIB_SZLIST_SORT_CMP);
    EXPECT_EQ(back->cbAlloc, sorted->cbAlloc);
    EXPECT_GE(YLIBCSzListPush(&back, "d"), 0) << "the unpacked block is a working list";
    EXPECT_EQ(YLIBCSzListFind(back, "d"), 3);
    YLIBCSzListFree(back);

    // The final 0 leaves out the '#' prefix, for the store above as for this read. The name is
    // matched in upper case, so "USER1" finds what was stored as "user1".
    back = YLIBCListDBGet1(db, "USER1", 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(ylib_testing::listItems(back), (std::vector<std::string>{"<gap>", "<gap>", "third", ""}));
    EXPECT_EQ(back->item[0], back->pEmpty) << "gap items point at the shared empty string";
    YLIBCSzListFree(back);

    YLIBCErrorSet(0, nullptr, 0);
    EXPECT_EQ(YLIBCListDBGet(db, "user1"), nullptr) << "stored without the # prefix";
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_NOT_FOUND);
    EXPECT_EQ(YLIBCListDBSet(db, "\xC5\x89", sorted), -1)
        << "the upper-case form is longer than the name";
    EXPECT_EQ(YLIBCListDBGet(nullptr, "x"), nullptr);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    ASSERT_EQ(YLIBCBdbClose(db), 0);

    const Dump d = dump("/tmp/lists.db");
    // '#' sorts before 'U', so the prefixed list is first. Both names are stored in upper case
    // with their closing zero, and the value is as long as the whole allocated block, free part
    // included.
    ASSERT_EQ(d.records.size(), 2u);
    EXPECT_EQ(hex(d.records[0].first), hex(key("#ADMINS", true)));
    EXPECT_EQ(hex(d.records[1].first), hex(key("USER1", true)));
    EXPECT_EQ(d.records[0].second.size(), static_cast<size_t>(sorted->cbAlloc));
    YLIBCSzListFree(sorted);
    YLIBCSzListFree(gaps);
}

TEST(ListDB, StoredFormHoldsOffsetsAndBadFormsAreRefused)
{
    PYLIBSZLIST list = newListOf({"one", "two"});
    const size_t cb = static_cast<size_t>(list->cbAlloc);
    auto *packed = static_cast<char *>(YLIBCListDBPack(list, cb));
    ASSERT_NE(packed, nullptr);
    // Reads a pointer-sized field out of the raw bytes. In the packed form such a field holds a
    // distance from the start of the block; memcpy reads it whatever the alignment of the buffer.
    const auto field = [&](size_t at) {
        uintptr_t v;
        std::memcpy(&v, packed + at, sizeof v);
        return v;
    };
    EXPECT_EQ(field(offsetof(YLIBSZLIST, pEmpty)), cb - 1);
    // "one" and "two" with their zeros fill the last eight bytes, and the closing zero at the very
    // end doubles as the shared empty string. In a block of 512 bytes the lowest string byte is at
    // 504 and the empty string at 511.
    EXPECT_EQ(field(offsetof(YLIBSZLIST, pLowest)), cb - 8);
    EXPECT_STREQ(packed + field(offsetof(YLIBSZLIST, item)), "one");
    EXPECT_STREQ(packed + field(offsetof(YLIBSZLIST, item) + sizeof(char *)), "two");

    PYLIBSZLIST back = YLIBCListDBUnpack(packed, cb);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(ylib_testing::listItems(back), (std::vector<std::string>{"one", "two"}));
    YLIBCSzListFree(back);

    // Damaged stored forms never become lists that point outside their block.
    const auto corrupt = [&](size_t at, auto value) {
        std::vector<char> bad(packed, packed + cb);
        std::memcpy(bad.data() + at, &value, sizeof value);
        YLIBCErrorSet(0, nullptr, 0);
        EXPECT_EQ(YLIBCListDBUnpack(bad.data(), cb), nullptr) << "field at " << at;
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    };
    corrupt(offsetof(YLIBSZLIST, item), uintptr_t{cb + 100});
    corrupt(offsetof(YLIBSZLIST, pLowest), uintptr_t{8});
    corrupt(offsetof(YLIBSZLIST, nItem), int32_t{1000});
    corrupt(offsetof(YLIBSZLIST, cbFree), static_cast<int32_t>(cb));
    corrupt(offsetof(YLIBSZLIST, sortMode), int32_t{2});
    EXPECT_EQ(YLIBCListDBUnpack(packed, cb - 1), nullptr) << "size differs from cbAlloc";
    EXPECT_EQ(YLIBCListDBUnpack(packed, 0), nullptr);

    // The size passed in must agree with the block's own cbAlloc; one byte more is refused.
    EXPECT_EQ(YLIBCListDBPack(list, cb + 1), nullptr) << "never reads past the block";
    EXPECT_EQ(YLIBCListDBPack(nullptr, cb), nullptr);
    EXPECT_EQ(YLIBCListDBPack(list, 0), nullptr);
    std::free(packed);
    YLIBCSzListFree(list);
}

// The bytes of a stored form, with a pointer-sized or 32-bit field changed.
struct StoredForm {
    std::vector<char> bytes;
    // Gives a pointer-sized field, which is an offset into bytes. It does no range check, so it is
    // meant for offsets inside the form.
    size_t at(size_t off) const
    {
        uintptr_t v;
        std::memcpy(&v, bytes.data() + off, sizeof v);
        return v;
    }
    void put(size_t off, uintptr_t v) { std::memcpy(bytes.data() + off, &v, sizeof v); }
    // For the 32-bit counts. Writing one of them with put would also overwrite the field after it
    // where pointers are eight bytes wide.
    void put32(size_t off, int32_t v) { std::memcpy(bytes.data() + off, &v, sizeof v); }
    // The place of item i's slot within the form. With i equal to nItem it is the first byte after
    // the items, which the tests use as the start of the free part.
    static size_t item(int i) { return offsetof(YLIBSZLIST, item) + static_cast<size_t>(i) * sizeof(char *); }
};

// Moves the packed bytes into a vector and frees the library's block with std::free, so a test can
// copy and change the form freely. The list itself is left as it was.
StoredForm pack(const YLIBSZLIST *list)
{
    const size_t cb = static_cast<size_t>(list->cbAlloc);
    auto *packed = static_cast<char *>(YLIBCListDBPack(list, cb));
    StoredForm f{std::vector<char>(packed, packed + cb)};
    std::free(packed);
    return f;
}

// A stored form read from a file is taken only when a list could look like
// it: one string shared by forty items (which the first enlargement would
// copy forty times into a block twice the size), items that overlap or
// leave the string area, and counts that disagree with the offsets are all
// refused, before any push can run over the heap.
TEST(ListDB, StoredFormsThatShareBytesOrMisstateCountsAreRefused)
{
    // One string of 150 bytes, then items up to index 39 (gaps, then "y").
    PYLIBSZLIST list = YLIBCSzListAlloc(512);
    ASSERT_EQ(YLIBCSzListPush(&list, std::string(150, 's').c_str()), 0);
    ASSERT_EQ(YLIBCSzListInsert(&list, 39, "y"), 39);
    // The block must still have its first size. With eight-byte pointers the forty slots take 320
    // bytes and the two strings 151 and 2, so little room is left and the next long push has to
    // enlarge it.
    ASSERT_EQ(list->cbAlloc, 512);
    const StoredForm good = pack(list);
    const size_t cb = good.bytes.size();
    const size_t first = good.at(StoredForm::item(0));
    const size_t lowest = good.at(offsetof(YLIBSZLIST, pLowest));
    YLIBCSzListFree(list);

    struct Case {
        const char *name;
        std::function<void(StoredForm &)> damage;
    } cases[] = {
        {"forty items on one string",
         [&](StoredForm &f) {
             // Every slot points at the 150-character string. Copied once per item it would need
             // 40 * 151 = 6040 bytes, while a doubled block has 1024.
             for (int i = 0; i < 40; ++i)
                 f.put(StoredForm::item(i), first);
         }},
        {"an item inside another's string", [&](StoredForm &f) { f.put(StoredForm::item(39), first + 10); }},
        {"an item below the string area", [&](StoredForm &f) { f.put(StoredForm::item(39), lowest - 1); }},
        {"an item in the item table", [&](StoredForm &f) { f.put(StoredForm::item(39), StoredForm::item(0)); }},
        {"an item past the block", [&](StoredForm &f) { f.put(StoredForm::item(39), cb + 100); }},
        {"more items than the table holds", [&](StoredForm &f) { f.put32(offsetof(YLIBSZLIST, nItem), 1000); }},
        {"more items than stand before the strings", [&](StoredForm &f) { f.put32(offsetof(YLIBSZLIST, nItem), 45); }},
        {"negative count", [&](StoredForm &f) { f.put32(offsetof(YLIBSZLIST, nItem), -1); }},
        {"free count past the end", [&](StoredForm &f) { f.put32(offsetof(YLIBSZLIST, cbFree), static_cast<int32_t>(cb)); }},
        {"free count short of the gap", [&](StoredForm &f) {
             // States eight bytes less than the real distance between the end of the fortieth slot
             // and the lowest string, so the count and the offsets no longer agree.
             f.put32(offsetof(YLIBSZLIST, cbFree), static_cast<int32_t>(lowest - StoredForm::item(40) - 8));
         }},
        {"lowest string byte in the items", [&](StoredForm &f) { f.put(offsetof(YLIBSZLIST, pLowest), 8); }},
        {"shared empty string not the last byte", [&](StoredForm &f) { f.put(offsetof(YLIBSZLIST, pEmpty), cb - 2); }},
        {"last byte not a zero", [&](StoredForm &f) { f.bytes[cb - 1] = 'x'; }},
        {"block size not the record's", [&](StoredForm &f) { f.put32(offsetof(YLIBSZLIST, cbAlloc), 1024); }},
    };
    for (const auto &c : cases) {
        StoredForm bad = good;
        c.damage(bad);
        YLIBCErrorSet(0, nullptr, 0);
        // The size handed over is the true one in every row, so each refusal comes from the
        // changed field and not from a wrong length.
        PYLIBSZLIST back = YLIBCListDBUnpack(bad.bytes.data(), cb);
        EXPECT_EQ(back, nullptr) << c.name;
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM) << c.name;
        if (back != nullptr) {
            // What a caller would do next; under ASan this is where the heap goes.
            YLIBCSzListPush(&back, std::string(199, 'p').c_str());
            YLIBCSzListFree(back);
        }
    }
    PYLIBSZLIST back = YLIBCListDBUnpack(good.bytes.data(), cb);
    ASSERT_NE(back, nullptr) << "the undamaged form";
    // The accepted form must also work as a list: 199 characters do not fit the space left, so
    // this push enlarges the block and copies all forty items before it adds the forty-first.
    ASSERT_GE(YLIBCSzListPush(&back, std::string(199, 'p').c_str()), 0);
    EXPECT_EQ(back->nItem, 41);
    YLIBCSzListFree(back);
}

// Every state the list operations leave is a stored form that unpacks to
// the same items, and the free part of a stored block holds only zeros,
// whatever the heap held before (a freed password buffer, here).
TEST(ListDB, ListsOfEveryShapeRoundTripAndTheirFreeBytesAreZero)
{
    // Fills and frees blocks in sizes a list may ask for, so that a later allocation is likely to
    // get memory full of non-zero bytes. Leftovers then show up as bytes that are not zero in the
    // free part.
    const auto dirtyHeap = [] {
        for (size_t size : {512, 1024, 2048, 4096}) {
            char *p = static_cast<char *>(std::malloc(size));
            std::memset(p, 'P', size);
            std::memcpy(p, "PASSWORD=", 9);
            std::free(p);
        }
    };
    dirtyHeap();
    PYLIBSZLIST list = YLIBCSzListAlloc(512);
    // Packs the list in its present state, looks at the bytes between the last item slot and the
    // lowest string, and unpacks it again. The number of zeros there must equal the length of that
    // stretch, so a single leftover byte fails the step named.
    const auto check = [&](const char *step) {
        const StoredForm f = pack(list);
        const size_t end = StoredForm::item(list->nItem);
        const size_t lowest = f.at(offsetof(YLIBSZLIST, pLowest));
        EXPECT_EQ(std::count(f.bytes.begin() + static_cast<long>(end),
                             f.bytes.begin() + static_cast<long>(lowest), '\0'),
                  static_cast<long>(lowest - end))
            << step << ": leftover bytes in the free part";
        PYLIBSZLIST back = YLIBCListDBUnpack(f.bytes.data(), f.bytes.size());
        ASSERT_NE(back, nullptr) << step;
        EXPECT_EQ(ylib_testing::listItems(back), ylib_testing::listItems(list)) << step;
        YLIBCSzListFree(back);
    };
    check("new");
    ASSERT_GE(YLIBCSzListPush(&list, "alpha"), 0);
    ASSERT_GE(YLIBCSzListPush(&list, ""), 0);
    // Two items exist, so inserting at 6 makes gaps of items 2 to 5.
    ASSERT_EQ(YLIBCSzListInsert(&list, 6, "gap before"), 6);
    check("pushes and gaps");
    YLIBCSzListRemove(list, 0);
    // The new text is longer than what stood at index 0, so it cannot simply be written over the
    // old string.
    ASSERT_GE(YLIBCSzListSet(&list, 0, "a longer string than before"), 0);
    check("removed and set");
    // The heap is dirtied again just before the list grows, because the larger blocks are
    // allocated during the pushes below.
    dirtyHeap();
    // The sixty strings take 410 bytes with their zeros, and their slots 480 more with eight-byte
    // pointers, which cannot fit in 512.
    for (int i = 0; i < 60; ++i)
        ASSERT_GE(YLIBCSzListPush(&list, ("item" + std::to_string(i)).c_str()), 0);
    ASSERT_GT(list->cbAlloc, 512) << "the block has grown";
    check("grown");
    YLIBCSzListSort(list, YLIB_SZLIST_SORT_CMP);
    check("sorted");
    YLIBCSzListClear(list);
    check("cleared");
    YLIBCSzListFree(list);
}

// A table at a path others can plant is used only when it is root's own
// regular file that group and others cannot write; anything else is taken
// as missing (its records are never read), an open that may create leaves
// it alone, nothing it points to is touched, and nothing blocks.
TEST(BdbOpen, PlantedTablesInASharedFolderCountAsMissing)
{
    // A real table with one record, copied to each planted place.
    ylib_testing::makeDir("/etc/dbsrc");
    PYLIBBDB db = YLIBCBdbOpen("/etc/dbsrc/t.db", O_RDWR | O_CREAT, 0);
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(set(db, "admin", "planted record"), 0);
    ASSERT_EQ(YLIBCBdbClose(db), 0);
    // The plain bytes of a sound table. A planted copy is therefore refused for its owner or mode,
    // not for its contents, and the same bytes later show that the original behind the link was
    // not touched.
    const std::string table = readFile("/etc/dbsrc/t.db");
    writeFile("/etc/dbsrc/root-only", "secret\n", 0600);

    struct Case {
        // Each plant puts one kind of object at the path it is given. The path must be free
        // beforehand, since symlink and mkfifo fail on a name that exists.
        const char *name;
        std::function<void(const std::string &)> plant;
    } cases[] = {
        {"link to a root-only file",
         [](const std::string &p) { ASSERT_EQ(symlink("/etc/dbsrc/root-only", p.c_str()), 0); }},
        {"link to a table of root's",
         [](const std::string &p) { ASSERT_EQ(symlink("/etc/dbsrc/t.db", p.c_str()), 0); }},
        {"table of another user", [&](const std::string &p) {
             writeFile(p, table, 0644);
             ASSERT_EQ(chown(p.c_str(), 1000, 1000), 0);
         }},
        {"group-writable table", [&](const std::string &p) { writeFile(p, table, 0664); }},
        {"table others can write", [&](const std::string &p) { writeFile(p, table, 0646); }},
        {"FIFO", [](const std::string &p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
    };
    const std::string path = "/tmp/.db.zelkshare.1";
    for (const auto &c : cases) {
        // Every object meets each way of opening. O_TRUNC is the harshest: followed through a link
        // or applied to the planted file, it would empty it. The FIFO under O_RDONLY would make a
        // plain blocking open wait for a writer.
        for (const int flags : {O_RDONLY, O_RDWR, O_RDWR | O_CREAT, O_RDWR | O_CREAT | O_TRUNC}) {
            unlink(path.c_str());
            c.plant(path);
            struct stat before {};
            ASSERT_EQ(lstat(path.c_str(), &before), 0);
            YLIBCErrorSet(0, nullptr, 0);
            EXPECT_EQ(YLIBCBdbOpen(path.c_str(), flags, 0), nullptr) << c.name << " " << flags;
            // Without O_CREAT the object counts as missing. With it the caller expects a table to
            // be made, so the open has to fail outright instead of replacing what is there.
            EXPECT_EQ(YLIBCErrorGetCode(), flags & O_CREAT ? YLIB_ERR_OPEN : YLIB_ERR_NOT_EXIST)
                << c.name << " " << flags;
            struct stat now {};
            ASSERT_EQ(lstat(path.c_str(), &now), 0) << c.name;
            // lstat describes the object itself, so the same inode, size and mode mean that it was
            // neither replaced, cut nor given another mode, even where it is a link.
            EXPECT_EQ(now.st_ino, before.st_ino) << c.name << ": left alone";
            EXPECT_EQ(now.st_size, before.st_size) << c.name;
            EXPECT_EQ(now.st_mode, before.st_mode) << c.name;
            EXPECT_EQ(readFile("/etc/dbsrc/root-only"), "secret\n") << c.name;
            EXPECT_EQ(readFile("/etc/dbsrc/t.db"), table) << c.name;
        }
    }
    // Root's own private table there is read as usual.
    unlink(path.c_str());
    // The same bytes in the same place, now owned by root and with mode 0644, are accepted. This
    // shows that the folder alone is no reason to refuse.
    writeFile(path, table, 0644);
    db = YLIBCBdbOpen(path.c_str(), O_RDONLY, 0);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(get(db, "admin"), "planted record");
    YLIBCBdbClose(db);
}

// A damaged table whose one leaf page names itself as the next page: a walk
// over it ends with an error instead of reading the same records for ever.
TEST(BdbCursor, AWalkOverAPageChainThatLoopsEnds)
{
    ylib_testing::makeDir("/etc/dbloop");
    const std::string path = "/etc/dbloop/loop.db";
    db185_btreeinfo info{};
    info.psize = 512;
    db185 *raw = dbopen(path.c_str(), O_RDWR | O_CREAT, 0644, DB185_BTREE, &info);
    ASSERT_NE(raw, nullptr);
    // One meta key and one ordinary key, so that the walk has a record to return on each round of
    // the loop whether meta records are skipped or not.
    for (const char *k : {"#meta", "key"}) {
        db185_dbt dk{const_cast<char *>(k), std::strlen(k)};
        db185_dbt dv{const_cast<char *>("v"), 1};
        ASSERT_EQ(raw->put(raw, &dk, &dv, 0), 0);
    }
    ASSERT_EQ(raw->close(raw), 0);
    PYLIBBDB db = nullptr;
    const std::string sound = readFile(path);
    std::string bytes = sound;
    ASSERT_EQ(bytes.size(), 1024u) << "a meta page and one leaf";
    const uint32_t self = 1;
    // The pages are 512 bytes, so the leaf is page 1 at offset 512. Writing 1 into its next-page
    // field sends a forward walk back to the same leaf.
    std::memcpy(&bytes[512 + 8], &self, sizeof self);  // the leaf's next page

    for (const int skip : {0, 1}) {
        // An open refuses the damaged file: it is damaged under the handle.
        writeFile(path, sound, 0644);
        db = YLIBCBdbOpen(path.c_str(), O_RDONLY, 0);
        ASSERT_NE(db, nullptr);
        writeFile(path, bytes, 0644);
        void *k = nullptr, *v = nullptr;
        size_t ck = 0, cv = 0;
        int reads = 0;
        YLIBCBdbCursorSetType(db, YLIB_BDB_CURSOR_FIRST);
        // The table holds two records, so the bound of 10000 is far beyond any honest walk. It
        // keeps the test itself from hanging if the walk does not end.
        while (reads < 10000 && YLIBCBdbCursorGet(db, skip, &k, &ck, &v, &cv) == 0) {
            ++reads;
            YLIBCBdbCursorSetType(db, YLIB_BDB_CURSOR_NEXT);
        }
        EXPECT_LT(reads, 10000) << "skip " << skip;
        // The code is the one for a failed read and not the one for the end of the table, so a
        // caller can tell a broken chain from a complete walk.
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_DB_GET) << "skip " << skip;
        YLIBCBdbFree(k);
        YLIBCBdbFree(v);
        YLIBCBdbClose(db);
    }
}

}  // namespace
