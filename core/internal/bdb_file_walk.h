// Whole-table walks that read the B-tree file in large blocks: the library
// reads one page per call (an lseek and a read each, whatever its cache
// size), which made the walks of a large dump half of its time. The pages
// are parsed here and the records handed out in the order the library's
// cursor walk from the first record gives them. A file this reader is not
// sure of (an unknown format, an unexpected page, a page chain that loops,
// a short read) and a handle whose changes the file may lack are walked
// with the library's cursor instead, so the records are always the ones
// the library would give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/internal/bdb_io.h"
#include "core/internal/log.h"

namespace ylib::bdb {

// The records of a B-tree file in the order of its leaf chain from the
// leftmost leaf, read through a small cache of file blocks: a leaf chain
// mostly runs forward through the file, so each block is read about once.
class FileRecords {
public:
    struct Record {
        const std::uint8_t *key;
        std::uint32_t cbKey;
        const std::uint8_t *value;
        std::uint32_t cbValue;
    };
    enum class Step { Record, End, Unsure };

    FileRecords() = default;
    FileRecords(const FileRecords &) = delete;
    FileRecords &operator=(const FileRecords &) = delete;
    ~FileRecords();

    // Starts a walk of the file open at fd, of size bytes; false when its
    // description is not one this reader knows.
    bool Start(int fd, std::uint64_t size);
    // The next record (valid until the next call), the end, or Unsure: a
    // page or item this reader cannot be sure of, or a failed read. After
    // Unsure the walk is over.
    Step Next(Record &out);

private:
    struct Slot {
        std::uint64_t block = UINT64_MAX;
        std::uint64_t used = 0;
    };
    const std::uint8_t *Page(std::uint32_t pg);
    bool LoadLeaf(std::uint32_t pg);
    bool Gather(std::uint32_t pg, std::uint32_t cb, std::unique_ptr<std::uint8_t[]> &block,
                std::size_t &capacity);
    std::uint32_t U32(const std::uint8_t *p) const;
    std::uint16_t U16(const std::uint8_t *p) const;

    int fd_ = -1;
    bool swapped_ = false;
    std::size_t pageSize_ = 0;
    std::uint64_t pages_ = 0;
    // The block cache: one mapping, reused by every walk of the walker.
    std::uint8_t *cache_ = nullptr;
    std::size_t cacheBytes_ = 0;
    std::size_t blockPages_ = 0;
    std::vector<Slot> slots_;
    std::uint64_t uses_ = 0;
    // The leaf being walked, copied out of the cache (overflow pages may
    // push its block out), and where the walk stands in it.
    std::unique_ptr<std::uint8_t[]> leaf_;
    std::size_t leafCapacity_ = 0;
    std::uint32_t leafPage_ = 0;
    long items_ = 0;
    long item_ = 0;
    std::vector<bool> seen_;
    // Keys and values kept on overflow pages, gathered whole.
    std::unique_ptr<std::uint8_t[]> bigKey_;
    std::size_t bigKeyCapacity_ = 0;
    std::unique_ptr<std::uint8_t[]> bigValue_;
    std::size_t bigValueCapacity_ = 0;
    // An item's key and reference put back in order (see Next).
    std::unique_ptr<std::uint8_t[]> fixed_;
    std::size_t fixedCapacity_ = 0;
};

// What is wrong with the structure of the B-tree file open at fd, of size
// bytes, as the database library would follow it: its description (magic,
// version, page size, flags), every page's own number, kind, links and
// item offsets, every child, sibling, overflow and free-list link inside
// the file, each page reached once, and the leaf chain running once over
// exactly the tree's leaves with its back links. The library trusts all of
// these and faults or loops on a file that breaks them. Empty when sound
// (an empty file is a table yet to be made); else a short reason.
std::string TableFileDamage(int fd, std::uint64_t size);

// Walks tables for a writer that reads several whole tables in a row: the
// block cache is kept for the next table.
class TableWalker {
public:
    // Calls visit(key, value) with every record of the table from its first
    // (meta records passed over when skipMeta), the value as stored
    // (scrambled), both valid for the call only. A walker given restart
    // reads the file once and, should the file turn out to be one it is not
    // sure of after records were handed out, calls restart() before the
    // library walks the table from its first record again; without it the
    // file is read through once first, and a walk that nonetheless fails
    // after records were handed out (a file changed meanwhile) fails
    // (0xB200). 0 at the end of the table; a nonzero result of visit stops
    // the walk and is returned; -1 when the library's walk fails (its code
    // set). Leaves the handle's cursor move on "next", as a walk with the
    // cursor does.
    template <typename Visit>
    int Walk(PYLIBBDB pDb, bool skipMeta, Visit &&visit, const std::function<void()> &restart = {})
    {
        if (pDb == nullptr || pDb->db == nullptr) {
            YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
            return -1;
        }
        readFile_ = false;
        bool sure = restart ? StartFile(pDb) : StartFile(pDb) && ReadThrough() && StartFile(pDb);
        bool handedOut = false;
        while (sure) {
            FileRecords::Record r{};
            const FileRecords::Step step = file_.Next(r);
            if (step == FileRecords::Step::End) {
                pDb->cursorType = YLIB_BDB_CURSOR_NEXT;
                readFile_ = true;
                return 0;
            }
            if (step == FileRecords::Step::Unsure) {
                sure = false;
                break;
            }
            if (skipMeta && is_meta(r.key, r.cbKey))
                continue;
            handedOut = true;
            const db185_dbt key{const_cast<std::uint8_t *>(r.key), r.cbKey};
            const db185_dbt value{const_cast<std::uint8_t *>(r.value), r.cbValue};
            if (const int stop = visit(key, value); stop != 0) {
                pDb->cursorType = YLIB_BDB_CURSOR_NEXT;
                return stop;
            }
        }
        if (handedOut) {
            if (!restart) {
                YLOG_ERR("table file changed while it was read.");
                YLIB_SET_ERR(YLIB_ERR_DB_GET);
                return -1;
            }
            restart();
        }
        pDb->cursorType = YLIB_BDB_CURSOR_FIRST;
        for (;;) {
            db185_dbt key{};
            db185_dbt value{};
            const int r = cursor_seq(pDb, skipMeta ? 1 : 0, nullptr, 0, key, value);
            pDb->cursorType = YLIB_BDB_CURSOR_NEXT;
            if (r != 0)
                return YLIBCErrorGetCode() == YLIB_ERR_DB_END ? 0 : -1;
            if (const int stop = visit(static_cast<const db185_dbt &>(key),
                                       static_cast<const db185_dbt &>(value));
                stop != 0)
                return stop;
        }
    }

    // Whether the last walk that ended read the file itself rather than
    // walking with the library (for tests and benchmarks).
    bool ReadTheFile() const { return readFile_; }

private:
    // Starts a walk of the table's file; false when the library must walk it.
    bool StartFile(PYLIBBDB pDb);
    // Reads the started walk to its end; false when it meets anything unsure.
    bool ReadThrough();

    FileRecords file_;
    bool readFile_ = false;
};

}  // namespace ylib::bdb
