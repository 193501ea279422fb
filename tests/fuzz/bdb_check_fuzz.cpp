// Differential fuzz target of the table structure check against the
// database library itself: every file the check passes is opened by the
// library, walked with its cursor both ways and each key read back. The
// check must pass only tables the library reads whole, in either byte
// order: a fault, a record past its buffer or a walk that does not end is
// a file the check should have refused.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// First: its stand-ins of the system log's calls are made before the
// library's log header names them.
#include "fuzz_check.h"
#include "fuzz_scratch.h"

#include "core/internal/bdb_file_walk.h"
#include "core/internal/db185.h"

namespace {

const fuzz::Scratch *gScratch;

// Every byte the library hands out is read, so a size past its buffer
// shows under the address sanitizer.
unsigned Touch(const db185_dbt &d)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < d.size; ++i)
        sum += static_cast<const unsigned char *>(d.data)[i];
    return sum;
}

// Walks the cursor from start on with step; every key seen is kept. A file
// holds fewer records than bytes, which bounds a walk that would go round.
void Walk(db185 *db, unsigned start, unsigned step, std::size_t limit, std::vector<std::string> *keys)
{
    db185_dbt k{}, v{};
    std::size_t n = 0;
    for (int r = db->seq(db, &k, &v, start); r == 0; r = db->seq(db, &k, &v, step)) {
        Check(++n <= limit, "a cursor walk that does not end");
        volatile unsigned sum = Touch(k) + Touch(v);
        (void)sum;
        if (keys != nullptr)
            keys->emplace_back(static_cast<const char *>(k.data), k.size);
    }
}

void Differ(const std::string &path, std::size_t size, bool dup)
{
    db185_btreeinfo info{};
    info.flags = dup ? DB185_R_DUP : 0;
    db185 *db = dbopen(path.c_str(), O_RDONLY, 0644, DB185_BTREE, &info);
    if (db == nullptr)
        return;
    std::vector<std::string> keys;
    Walk(db, DB185_R_FIRST, DB185_R_NEXT, size, &keys);
    Walk(db, DB185_R_LAST, DB185_R_PREV, size, nullptr);
    for (const std::string &key : keys) {
        db185_dbt k{const_cast<char *>(key.data()), key.size()}, v{};
        // Not found is no fault (the check does not vouch for the keys'
        // order); a value handed out must be whole.
        if (db->get(db, &k, &v, 0) == 0) {
            volatile unsigned sum = Touch(v);
            (void)sum;
        }
    }
    db->close(db);
}

using Fill = std::function<void(db185 *)>;

void Put(db185 *db, const std::string &k, const std::string &v)
{
    db185_dbt key{const_cast<char *>(k.data()), k.size()};
    db185_dbt value{const_cast<char *>(v.data()), v.size()};
    Check(db->put(db, &key, &value, 0) == 0, "put a seed record");
}

void Del(db185 *db, const std::string &k)
{
    db185_dbt key{const_cast<char *>(k.data()), k.size()};
    db->del(db, &key, 0);
}

// A table the library writes, in the byte order given (0: the host's).
std::string Table(int lorder, unsigned pageSize, bool dup, const Fill &fill)
{
    const std::string &path = gScratch->files[1];
    unlink(path.c_str());
    db185_btreeinfo info{};
    info.flags = dup ? DB185_R_DUP : 0;
    info.psize = pageSize;
    info.lorder = lorder;
    db185 *db = dbopen(path.c_str(), O_RDWR | O_CREAT, 0644, DB185_BTREE, &info);
    Check(db != nullptr, "make a seed table");
    fill(db);
    Check(db->close(db) == 0, "close a seed table");
    std::string bytes = fuzz::ReadWhole(path);
    unlink(path.c_str());
    return bytes;
}

std::uint32_t Be32(const std::string &f, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<unsigned char>(f[at + i]);
    return v;
}

std::uint16_t Be16(const std::string &f, std::size_t at)
{
    return static_cast<std::uint16_t>((static_cast<unsigned char>(f[at]) << 8) |
                                      static_cast<unsigned char>(f[at + 1]));
}

void SetBe32(std::string &f, std::size_t at, std::uint32_t v)
{
    for (int i = 3; i >= 0; --i, v >>= 8)
        f[at + i] = static_cast<char>(v & 0xff);
}

// The first leaf item of a big-endian table with the given flags, as its
// offset in the file; 0 when there is none.
std::size_t BeItem(const std::string &f, std::size_t ps, unsigned char flags)
{
    for (std::size_t page = ps; page + ps <= f.size(); page += ps) {
        if ((Be32(f, page + 12) & 0x1f) != 2)
            continue;
        for (std::size_t i = 0; i < (Be16(f, page + 16) - 20u) / 2; ++i) {
            const std::size_t at = page + Be16(f, page + 20 + 2 * i);
            if (static_cast<unsigned char>(f[at + 8]) == flags)
                return at;
        }
    }
    return 0;
}

void Records(db185 *db, int n, bool bigKeys, bool bigValues)
{
    for (int i = 0; i < n; ++i) {
        const int k = (i * 7919) % n;
        std::string key = "key" + std::to_string(k);
        if (bigKeys && k % 7 == 0)
            key += std::string(700, static_cast<char>('a' + k % 26));
        std::string value = "value " + std::to_string(i);
        if (bigValues && i % 5 == 0)
            value += std::string(1500 + i % 700, 'v');
        Put(db, key, value);
    }
}

// Big keys and values, values on overflow pages removed again (a free
// list), and a short key with its value on overflow pages.
void WithFreePages(db185 *db)
{
    for (int i = 0; i < 6; ++i)
        Put(db, "big" + std::to_string(i) + std::string(700, 'k'), std::string(3000, 'v'));
    for (int i = 0; i < 6; ++i)
        Put(db, "gone" + std::to_string(i), std::string(3000, 'g'));
    for (int i = 0; i < 6; ++i)
        Del(db, "gone" + std::to_string(i));
    Put(db, "k", std::string(3000, 'v'));
}

void WriteSeeds(const std::string &dir)
{
    // The library's own tables in both byte orders.
    for (const int lorder : {1234, 4321}) {
        const std::string order = std::to_string(lorder);
        fuzz::SaveSeed(dir, "small-" + order, Table(lorder, 512, false, [](db185 *db) { Records(db, 3, false, false); }));
        fuzz::SaveSeed(dir, "pages-" + order, Table(lorder, 512, false, [](db185 *db) { Records(db, 200, false, false); }));
        fuzz::SaveSeed(dir, "big-" + order, Table(lorder, 1024, false, [](db185 *db) { Records(db, 120, true, true); }));
        fuzz::SaveSeed(dir, "dup-" + order, Table(lorder, 512, true, [](db185 *db) {
                 for (int i = 0; i < 150; ++i)
                     Put(db, "k" + std::to_string(i % 9), std::string(1 + i % 40, 'd'));
             }));
        fuzz::SaveSeed(dir, "free-" + order, Table(lorder, 1024, false, WithFreePages));
    }
    // The damage the check once passed and the library faults on.
    std::string leaf = Table(1234, 512, false, [](db185 *db) { Records(db, 200, false, false); });
    for (std::size_t page = 2 * 512; page + 512 <= leaf.size(); page += 512)
        if ((leaf[page + 12] & 0x1f) == 2) {
            leaf[page + 16] = 20;  // a leaf without items that is not the root
            leaf[page + 17] = 0;
            break;
        }
    fuzz::SaveSeed(dir, "damaged-empty-leaf", leaf);
    std::string big = Table(4321, 1024, false, WithFreePages);
    if (const std::size_t at = BeItem(big, 1024, 0x03); at != 0)
        SetBe32(big, at + 9 + 8, Be32(big, 12));  // the value at the free list's head
    fuzz::SaveSeed(dir, "damaged-big-key-and-value", big);
    std::string slots = Table(4321, 1024, false, [](db185 *db) { Records(db, 3, false, false); });
    slots[1024 + 22] = slots[1024 + 20];  // two slots naming one item
    slots[1024 + 23] = slots[1024 + 21];
    fuzz::SaveSeed(dir, "damaged-two-slots", slots);
}

}  // namespace

// With YLIB_FUZZ_SEEDS naming the corpus folder, the seeds are put there
// first.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    gScratch = &fuzz::MakeScratch("/var/tmp", "bdb_check_fuzz", {"t.db", "seed.db"});
    if (const char *seeds = fuzz::SeedFolder())
        WriteSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &table = gScratch->files[0];
    const int fd = fuzz::WriteInput(table, data, size);
    const bool sound = size > 0 && ylib::bdb::TableFileDamage(fd, size).empty();
    Check(close(fd) == 0, "close");
    if (sound) {
        Differ(table, size, false);
        Differ(table, size, true);
    }
    return 0;
}
