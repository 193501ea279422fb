// The dump's table walker, which reads the B-tree file itself, against the
// library's own cursor walk over files the library wrote: sound files must
// be read from the file and give exactly the cursor's records in its
// order; damaged ones, and handles whose changes the file may lack, must
// give what the cursor gives all the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/internal/bdb_file_walk.h"
#include "core/internal/bdb_io.h"
#include "core/internal/db185.h"
#include "testing/support/root/fixture.h"
#include "ylib_bdb.h"
#include "ylib_error.h"

namespace {

using namespace ylib_testing;

const char *const kPath = "/tmp/walk.db";

using Records = std::vector<std::pair<std::string, std::string>>;

std::string bytes(const db185_dbt &d)
{
    return d.size == 0 ? std::string() : std::string(static_cast<const char *>(d.data), d.size);
}

// What a walk gave: its result, the error code after a failure, the records.
struct Walked {
    int result = 0;
    int code = 0;
    Records records;
};

// The library's walk: first, then next until the end, as stored.
Walked libraryWalk(PYLIBBDB db, bool skipMeta)
{
    Walked w;
    db->cursorType = YLIB_BDB_CURSOR_FIRST;
    for (;;) {
        db185_dbt k{}, v{};
        const int r = ylib::bdb::cursor_seq(db, skipMeta ? 1 : 0, nullptr, 0, k, v);
        db->cursorType = YLIB_BDB_CURSOR_NEXT;
        if (r != 0) {
            w.code = YLIBCErrorGetCode();
            w.result = w.code == YLIB_ERR_DB_END ? 0 : -1;
            return w;
        }
        w.records.emplace_back(bytes(k), bytes(v));
    }
}

Walked walkerWalk(ylib::bdb::TableWalker &walker, PYLIBBDB db, bool skipMeta, bool restartable,
                  int *restarts)
{
    Walked w;
    const auto visit = [&](const db185_dbt &k, const db185_dbt &v) {
        w.records.emplace_back(bytes(k), bytes(v));
        return 0;
    };
    std::function<void()> restart;
    if (restartable)
        restart = [&] {
            ++*restarts;
            w.records.clear();
        };
    w.result = walker.Walk(db, skipMeta, visit, restart);
    w.code = w.result == 0 ? 0 : YLIBCErrorGetCode();
    return w;
}

// A file made with the library's own calls.
struct Make {
    bool dup = false;
    unsigned int pageSize = 512;
    int lorder = 0;
    std::function<void(db185 *)> fill;
};

void put(db185 *db, const std::string &k, const std::string &v)
{
    db185_dbt key{const_cast<char *>(k.data()), k.size()};
    db185_dbt value{const_cast<char *>(v.data()), v.size()};
    ASSERT_EQ(db->put(db, &key, &value, 0), 0) << k;
}

void make(const Make &m)
{
    db185_btreeinfo info{};
    info.flags = m.dup ? DB185_R_DUP : 0;
    info.psize = m.pageSize;
    info.lorder = m.lorder;
    db185 *db = dbopen(kPath, O_RDWR | O_CREAT | O_TRUNC, 0644, DB185_BTREE, &info);
    ASSERT_NE(db, nullptr);
    if (m.fill)
        m.fill(db);
    ASSERT_EQ(db->close(db), 0);
}

// Records in an order unlike their keys', so that pages split all over.
void manyRecords(db185 *db, int n, int keys, size_t bigEvery, size_t bigKeyEvery)
{
    for (int i = 0; i < n; ++i) {
        const int k = (i * 7919) % keys;
        std::string key = (k % 10 == 0 ? "#meta" : "key") + std::to_string(k);
        if (bigKeyEvery != 0 && k % bigKeyEvery == 0)
            key += std::string(700, static_cast<char>('a' + k % 26));
        std::string value = "value " + std::to_string(i) + std::string(1, '\0');
        if (bigEvery != 0 && i % bigEvery == 0)
            value += std::string(1500 + i % 700, static_cast<char>('A' + i % 26));
        put(db, key, value);
    }
}

// A changed copy of the file the library wrote.
void patch(const std::function<void(std::string &, size_t pageSize)> &change)
{
    std::string file = readFile(kPath);
    change(file, 512);
    writeFile(kPath, file, 0644);
}

void setU32(std::string &file, size_t at, uint32_t v) { std::memcpy(&file[at], &v, sizeof v); }

// A handle on the file as it is, opened by the library alone: the open
// refuses a damaged file, and the walker must still cope with one under a
// handle (damaged while open, or by another writer).
PYLIBBDB openAsIs(bool dup)
{
    db185_btreeinfo info{};
    info.flags = DB185_R_DUP;
    db185 *raw = dbopen(kPath, O_RDONLY, 0644, DB185_BTREE, dup ? &info : nullptr);
    if (raw == nullptr)
        return nullptr;
    auto *h = new ylib::bdb::Handle{};
    h->db = raw;
    h->cursorType = YLIB_BDB_CURSOR_NEXT;
    return h;
}

// The last leaf in the file that is not the first of the chain names page
// 0 as its previous page: a forward walk never reads that link.
void breakBackLink(std::string &file, size_t pageSize)
{
    for (size_t at = file.size() - pageSize; at >= pageSize; at -= pageSize) {
        uint32_t prev = 0;
        std::memcpy(&prev, &file[at + 4], sizeof prev);
        if ((file[at + 12] & 0x1f) == 2 && prev != 0) {
            setU32(file, at + 4, 0);
            return;
        }
    }
    FAIL() << "no leaf with a previous page";
}

TEST(TableWalker, GivesTheLibraryCursorsRecordsFromTheFileOrFallsBackToIt)
{
    // Whether the file itself is read: a tree emptied by deletions may keep
    // empty leaves, which the walker leaves to the library.
    enum From { File, Library, Either };
    struct Case {
        const char *name;
        Make make;
        From from;
        std::function<void(std::string &, size_t)> damage;
    } cases[] = {
        {"dup keys over many pages", {true, 512, 0, [](db185 *db) { manyRecords(db, 3000, 97, 0, 0); }},
         File, nullptr},
        {"keys and values on overflow pages",
         {false, 512, 0, [](db185 *db) { manyRecords(db, 800, 800, 5, 9); }}, File, nullptr},
        {"the other byte order, with dups and values on overflow pages",
         {true, 1024, 4321, [](db185 *db) { manyRecords(db, 1500, 300, 7, 0); }}, File, nullptr},
        {"the other byte order, with keys on overflow pages",
         {false, 1024, 4321, [](db185 *db) { manyRecords(db, 300, 300, 0, 11); }}, File, nullptr},
        // Items whose bytes the library keeps partly in the host's order.
        {"the other byte order, a key and its value on overflow pages",
         {false, 1024, 4321, [](db185 *db) { manyRecords(db, 300, 300, 7, 11); }}, Library,
         nullptr},
        {"the other byte order, a short key with its value on overflow pages",
         {false, 1024, 4321,
          [](db185 *db) {
              manyRecords(db, 50, 50, 0, 0);
              put(db, "k", std::string(3000, 'v'));
          }},
         Library, nullptr},
        {"default page size", {false, 0, 0, [](db185 *db) { manyRecords(db, 5000, 5000, 50, 0); }},
         File, nullptr},
        {"one record", {false, 512, 0, [](db185 *db) { put(db, "k", "v"); }}, File, nullptr},
        {"emptied by deletions",
         {false, 512, 0,
          [](db185 *db) {
              manyRecords(db, 300, 300, 0, 0);
              for (int k = 0; k < 300; ++k) {
                  const std::string key = (k % 10 == 0 ? "#meta" : "key") + std::to_string(k);
                  db185_dbt dk{const_cast<char *>(key.data()), key.size()};
                  ASSERT_EQ(db->del(db, &dk, 0), 0);
              }
          }},
         Either, nullptr},
        {"zero-length file", {}, Library,
         [](std::string &f, size_t) { f.clear(); }},
        {"truncated to part of a page",
         {false, 512, 0, [](db185 *db) { manyRecords(db, 400, 400, 0, 0); }}, Library,
         [](std::string &f, size_t ps) { f.resize(f.size() - ps / 2); }},
        {"last pages cut off",
         {false, 512, 0, [](db185 *db) { manyRecords(db, 400, 400, 0, 0); }}, Library,
         [](std::string &f, size_t ps) { f.resize(f.size() - 3 * ps); }},
        {"a leaf chained to itself", {false, 512, 0, [](db185 *db) { put(db, "key", "v"); }}, Library,
         [](std::string &f, size_t ps) { setU32(f, ps + 8, 1); }},
        {"an overflow chain cut short",
         {false, 512, 0, [](db185 *db) { manyRecords(db, 200, 200, 3, 0); }}, Library,
         [](std::string &f, size_t ps) {
             // The last overflow page that leads on ends there instead.
             for (size_t at = f.size() - ps; at >= ps; at -= ps)
                 if ((f[at + 12] & 0x1f) == 4 && f.compare(at + 8, 4, std::string(4, '\0')) != 0) {
                     setU32(f, at + 8, 0);
                     return;
                 }
         }},
        {"a leaf whose previous-page link is wrong",
         {false, 512, 0, [](db185 *db) { manyRecords(db, 400, 400, 0, 0); }}, Library,
         breakBackLink},
    };
    ylib::bdb::TableWalker walker;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        make(c.make);
        if (c.damage)
            patch(c.damage);
        // Sound files through the open (whose structure check must pass
        // them all); damaged ones, which it refuses, as they are.
        PYLIBBDB db = c.damage ? openAsIs(c.make.dup) : YLIBCBdbOpen(kPath, O_RDONLY, c.make.dup ? 1 : 0);
        ASSERT_NE(db, nullptr) << std::hex << YLIBCErrorGetCode();
        for (const bool skipMeta : {false, true}) {
            const Walked want = libraryWalk(db, skipMeta);
            if (c.from == File) {
                EXPECT_GT(want.records.size(), 0u);
            }
            for (const bool restartable : {false, true}) {
                SCOPED_TRACE(std::string(skipMeta ? "meta skipped" : "meta kept") +
                             (restartable ? ", restartable" : ""));
                int restarts = 0;
                const Walked got = walkerWalk(walker, db, skipMeta, restartable, &restarts);
                if (c.from != Either) {
                    EXPECT_EQ(walker.ReadTheFile(), c.from == File);
                }
                EXPECT_EQ(got.result, want.result);
                EXPECT_EQ(got.code, want.result == 0 ? 0 : want.code);
                EXPECT_EQ(got.records.size(), want.records.size());
                EXPECT_TRUE(got.records == want.records);
                EXPECT_EQ(db->cursorType, YLIB_BDB_CURSOR_NEXT);
            }
        }
        YLIBCBdbClose(db);
    }
}

// A leaf whose records were handed out before the walker met a page it is
// not sure of: the walk that may start over does so; the one that may not
// read the file through first and never handed out a record.
TEST(TableWalker, AFileFoundUnsureAfterRecordsWereHandedOutIsWalkedAgainByTheLibrary)
{
    make({false, 512, 0, [](db185 *db) { manyRecords(db, 400, 400, 0, 0); }});
    patch(breakBackLink);
    PYLIBBDB db = openAsIs(false);
    ASSERT_NE(db, nullptr);
    const Walked want = libraryWalk(db, false);
    ylib::bdb::TableWalker walker;
    for (const bool restartable : {false, true}) {
        SCOPED_TRACE(restartable);
        int restarts = 0;
        int firstHandedOut = 0;
        bool sawRestart = false;
        Records got;
        std::function<void()> restart;
        if (restartable)
            restart = [&] {
                ++restarts;
                sawRestart = true;
                got.clear();
            };
        const int r = walker.Walk(
            db, false,
            [&](const db185_dbt &k, const db185_dbt &v) {
                if (!sawRestart)
                    ++firstHandedOut;
                got.emplace_back(bytes(k), bytes(v));
                return 0;
            },
            restart);
        EXPECT_EQ(r, 0);
        EXPECT_EQ(got.size(), 400u);
        EXPECT_TRUE(got == want.records);
        EXPECT_FALSE(walker.ReadTheFile());
        if (restartable) {
            EXPECT_EQ(restarts, 1);
            EXPECT_GT(firstHandedOut, 0);
        }
    }
    YLIBCBdbClose(db);
}

// A handle through which the table was changed may hold pages the file
// lacks: its walks are the library's from the first change on, whichever
// operation made it, until the handle writes its tables out; the table's
// next handle reads the file again.
TEST(TableWalker, AHandleThatChangedTheTableLeavesItsWalksToTheLibraryUntilWrittenOut)
{
    struct Case {
        const char *name;
        std::function<void(PYLIBBDB)> change;
    } cases[] = {
        {"stores",
         [](PYLIBBDB db) {
             for (int i = 0; i < 300; ++i) {
                 const std::string k = "new" + std::to_string(i * 37 % 300);
                 ASSERT_EQ(YLIBCBdbSet(db, k.data(), k.size(), "x", 1), 0);
             }
         }},
        {"a key removed", [](PYLIBBDB db) { ASSERT_EQ(YLIBCBdbDelete(db, "key1", 4), 0); }},
        {"one value of a key removed",
         [](PYLIBBDB db) {
             void *first = nullptr;
             size_t cb = 0;
             ASSERT_EQ(YLIBCBdbGet(db, "key4", 4, &first, &cb), 0);
             EXPECT_EQ(YLIBCBdbDeleteValue(db, "key4", 4, first, cb), 0);
             YLIBCBdbFree(first);
         }},
    };
    ylib::bdb::TableWalker walker;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        make({true, 512, 0, [](db185 *db) { manyRecords(db, 600, 100, 0, 0); }});
        PYLIBBDB db = YLIBCBdbOpen(kPath, O_RDWR, 1);
        ASSERT_NE(db, nullptr);
        int restarts = 0;
        const Walked before = walkerWalk(walker, db, false, true, &restarts);
        EXPECT_TRUE(walker.ReadTheFile());
        c.change(db);
        const Walked got = walkerWalk(walker, db, false, true, &restarts);
        EXPECT_FALSE(walker.ReadTheFile());
        const Walked want = libraryWalk(db, false);
        EXPECT_NE(want.records, before.records);
        EXPECT_EQ(got.records.size(), want.records.size());
        EXPECT_TRUE(got.records == want.records);
        // Written out, the file holds the change and is read again.
        ASSERT_EQ(ylib::bdb::write_out(db), 0);
        const Walked written = walkerWalk(walker, db, false, true, &restarts);
        EXPECT_TRUE(walker.ReadTheFile());
        EXPECT_TRUE(written.records == want.records);
        ASSERT_EQ(YLIBCBdbClose(db), 0);

        db = YLIBCBdbOpen(kPath, O_RDONLY, 1);
        ASSERT_NE(db, nullptr);
        const Walked reopened = walkerWalk(walker, db, false, true, &restarts);
        EXPECT_TRUE(walker.ReadTheFile());
        EXPECT_TRUE(reopened.records == want.records);
        YLIBCBdbClose(db);
        EXPECT_EQ(restarts, 0);
    }
}

uint32_t u32be(const std::string &file, size_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<unsigned char>(file[at + i]);
    return v;
}
void setU32be(std::string &file, size_t at, uint32_t v)
{
    for (int i = 3; i >= 0; --i, v >>= 8)
        file[at + i] = static_cast<char>(v & 0xff);
}
uint16_t u16be(const std::string &file, size_t at)
{
    return static_cast<uint16_t>((static_cast<unsigned char>(file[at]) << 8) |
                                 static_cast<unsigned char>(file[at + 1]));
}

// The first leaf item (page offset, item offset) of a big-endian file whose
// flags are flags.
std::pair<size_t, size_t> beItemWithFlags(const std::string &f, size_t ps, unsigned char flags)
{
    for (size_t page = ps; page + ps <= f.size(); page += ps) {
        if ((u32be(f, page + 12) & 0x1f) != 2)
            continue;
        const size_t items = (u16be(f, page + 16) - 20) / 2;
        for (size_t i = 0; i < items; ++i) {
            const size_t at = u16be(f, page + 20 + 2 * i);
            if (static_cast<unsigned char>(f[page + at + 8]) == flags)
                return {page, at};
        }
    }
    ADD_FAILURE() << "no item with flags " << int(flags);
    return {0, 0};
}

// Big-endian records with keys and values on overflow pages, and values on
// overflow pages removed again so that the file has a free list.
void bigRecordsWithFreePages(db185 *db)
{
    for (int i = 0; i < 6; ++i)
        put(db, "big" + std::to_string(i) + std::string(700, 'k'), std::string(3000, 'v'));
    for (int i = 0; i < 6; ++i)
        put(db, "gone" + std::to_string(i), std::string(3000, 'g'));
    for (int i = 0; i < 6; ++i) {
        const std::string key = "gone" + std::to_string(i);
        db185_dbt dk{const_cast<char *>(key.data()), key.size()};
        ASSERT_EQ(db->del(db, &dk, 0), 0);
    }
    put(db, "k", std::string(3000, 'v'));
}

// Damage the library cannot read whole, in a file of either byte order: the
// structure check refuses it, so no open hands it to the library.
TEST(TableCheck, RefusesTablesTheLibraryCannotReadWhole)
{
    struct Case {
        const char *name;
        Make make;
        std::function<void(std::string &, size_t)> damage;
    } cases[] = {
        {"a leaf without items that is not the root",
         {false, 512, 0, [](db185 *db) { manyRecords(db, 400, 400, 0, 0); }},
         [](std::string &f, size_t ps) {
             for (size_t page = 2 * ps; page + ps <= f.size(); page += ps)
                 if ((f[page + 12] & 0x1f) == 2) {
                     f[page + 16] = 20;
                     f[page + 17] = 0;
                     return;
                 }
         }},
        {"big-endian, a key and its value on overflow pages, the value at a free page",
         {false, 1024, 4321, bigRecordsWithFreePages},
         [](std::string &f, size_t ps) {
             ASSERT_NE(u32be(f, 12), 0u) << "no free list";
             const auto [page, at] = beItemWithFlags(f, ps, 0x03);
             setU32be(f, page + at + 9 + 8, u32be(f, 12));
         }},
        {"big-endian, a short key with its value at a free page",
         {false, 1024, 4321, bigRecordsWithFreePages},
         [](std::string &f, size_t ps) {
             const auto [page, at] = beItemWithFlags(f, ps, 0x01);
             // The library reads the reference 1 byte into the key from the
             // item's bytes 4 to 12 turned round: bytes 1, 2, 3 and 7.
             const uint32_t free = u32be(f, 12);
             const size_t key = page + at + 9;
             f[key + 1] = static_cast<char>(free & 0xff);
             f[key + 2] = static_cast<char>(free >> 8 & 0xff);
             f[key + 3] = static_cast<char>(free >> 16 & 0xff);
             f[key + 7] = static_cast<char>(free >> 24 & 0xff);
         }},
        {"big-endian, two index slots naming one item",
         {false, 1024, 4321,
          [](db185 *db) {
              put(db, "a", "1");
              put(db, "b", "2");
              put(db, "c", "3");
          }},
         [](std::string &f, size_t ps) {
             f[ps + 22] = f[ps + 20];
             f[ps + 23] = f[ps + 21];
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        make(c.make);
        {
            const int fd = ::open(kPath, O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            EXPECT_EQ(ylib::bdb::TableFileDamage(fd, readFile(kPath).size()), "")
                << "the library's own file";
            ::close(fd);
        }
        std::string file = readFile(kPath);
        c.damage(file, c.make.pageSize);
        writeFile(kPath, file, 0644);
        const int fd = ::open(kPath, O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_NE(ylib::bdb::TableFileDamage(fd, file.size()), "");
        ::close(fd);
    }
}

}  // namespace
