// Fuzz target of the database open on a damaged file: the bytes become a
// root-owned table file, which is opened, walked with the cursor in both
// directions (meta records skipped and not) and looked up. Every call must
// end (a walk is bounded by what the file can hold) and stay inside the
// sizes the database library returns.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "core/internal/db185.h"
#include "fuzz_check.h"
#include "fuzz_scratch.h"
#include "ylib_bdb.h"
#include "ylib_list.h"


namespace {

const fuzz::Scratch *gScratch;

void Walk(PYLIBBDB db, int first, int next, int skip)
{
    void *key = nullptr;
    void *value = nullptr;
    size_t cbKey = 0;
    size_t cbValue = 0;
    YLIBCBdbCursorSetType(db, first);
    while (YLIBCBdbCursorGet(db, skip, &key, &cbKey, &value, &cbValue) == 0) {
        // Touch every byte handed out: a size past the copy shows here.
        unsigned sum = 0;
        for (size_t i = 0; i < cbKey; ++i)
            sum += static_cast<const unsigned char *>(key)[i];
        for (size_t i = 0; i < cbValue; ++i)
            sum += static_cast<const unsigned char *>(value)[i];
        (void)sum;
        if (cbKey > 0 && cbValue > 0 && static_cast<const char *>(key)[0] == '#')
            YLIBCSzListFree(YLIBCListDBUnpack(value, cbValue));
        YLIBCBdbCursorSetType(db, next);
    }
    YLIBCBdbFree(key);
    YLIBCBdbFree(value);
}

}  // namespace

namespace {

// A small table (512-byte pages) with meta records, ordinary records and a
// stored list, copied into the corpus folder.
void WriteSeed(const std::string &dir, const char *name, int dup, int records)
{
    const std::string &path = gScratch->files[1];
    unlink(path.c_str());
    db185_btreeinfo info{};
    info.psize = 512;
    info.flags = dup ? DB185_R_DUP : 0;
    db185 *raw = dbopen(path.c_str(), O_RDWR | O_CREAT, 0644, DB185_BTREE, &info);
    Check(raw != nullptr && raw->close(raw) == 0, "make a seed table");
    PYLIBBDB db = YLIBCBdbOpen(path.c_str(), O_RDWR, dup);
    Check(db != nullptr, "open a seed table");
    YLIBCBdbDeprecatedSet(db, 0);
    YLIBCBdbConfSyncTimeSet(db, 1234567);
    PYLIBSZLIST list = YLIBCSzListAlloc(512);
    YLIBCSzListPush(&list, "admin");
    YLIBCSzListPush(&list, "everyone");
    YLIBCListDBSet(db, "admin", list);
    YLIBCSzListFree(list);
    for (int i = 0; i < records; ++i) {
        const std::string key = "user" + std::to_string(i);
        const std::string value = "value of " + key;
        YLIBCBdbSet(db, key.c_str(), key.size() + 1, value.c_str(), value.size());
    }
    Check(YLIBCBdbClose(db) == 0, "close a seed table");
    fuzz::SaveSeed(dir, name, fuzz::ReadWhole(path));
    unlink(path.c_str());
}

}  // namespace

// With YLIB_FUZZ_SEEDS naming the corpus folder, real tables are put there
// first.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // A folder of root's own, so that the table counts as trusted and the
    // library reads it.
    gScratch = &fuzz::MakeScratch("/var/tmp", "bdb_fuzz", {"t.db", "seed.db"});
    if (const char *seeds = fuzz::SeedFolder()) {
        WriteSeed(seeds, "small", 0, 2);
        WriteSeed(seeds, "dup", 1, 3);
        WriteSeed(seeds, "pages", 0, 40);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &table = gScratch->files[0];
    Check(close(fuzz::WriteInput(table, data, size)) == 0, "close");
    PYLIBBDB db = YLIBCBdbOpen(table.c_str(), O_RDONLY, size > 0 && (data[0] & 1));
    if (db == nullptr)
        return 0;
    Walk(db, YLIB_BDB_CURSOR_FIRST, YLIB_BDB_CURSOR_NEXT, 1);
    Walk(db, YLIB_BDB_CURSOR_LAST, YLIB_BDB_CURSOR_PREV, 0);
    void *value = nullptr;
    size_t cb = 0;
    YLIBCBdbGet(db, "#ADMIN", 7, &value, &cb);
    YLIBCBdbGet(db, YLIB_BDB_KEY_DEPRECATED, YLIB_BDB_KEY_DEPRECATED_LEN, &value, &cb);
    YLIBCBdbFree(value);
    YLIBCBdbDeprecatedGet(db);
    YLIBCBdbClose(db);
    return 0;
}
