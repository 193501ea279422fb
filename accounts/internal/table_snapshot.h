// Every record of one table, read with a single cursor walk and kept in one
// block, for writers that join several tables in memory instead of looking
// each record up (a look-up reads the tree's pages from its root again:
// with one look-up per user and table, that was most of a large dump).
// Kept compact, since fresh memory is much of what such a join costs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/internal/bulk_arena.h"
#include "ylib_bdb.h"

namespace ylib::bdb {
class TableWalker;
}

namespace zelk::user {

class TableSnapshot {
public:
    explicit TableSnapshot(BulkArena &arena) : arena_(arena), entries_(arena) {}

    // The order of the records: as the walk met them, or by key. A sound
    // tree walks in byte order of its keys, so the two are the same; only a
    // damaged tree that walks out of order is sorted for Key (equal keys
    // keeping their walk order), so that tables of the same keys always
    // join in one pass.
    enum class Order { Walk, Key };

    // Reads the table from its first record to its end with the walker,
    // meta records passed over, and leaves the cursor on "next" as a plain
    // walk would. A walk that stops before the end would drop the records
    // behind it. Once per snapshot: 0; -1 with the cursor's code (logged),
    // or 0x0200 for a table too large to hold.
    int Load(PYLIBBDB table, Order order, ylib::bdb::TableWalker &walker);

    size_t Size() const { return entries_.Size(); }
    // A record's key as stored (with the zero text keys carry) and its value
    // as text (up to its first zero, as the text get reads it).
    std::string_view Key(size_t i) const { return {entries_[i].bytes, entries_[i].cbKey}; }
    std::string_view Value(size_t i) const
    {
        return {entries_[i].bytes + entries_[i].cbKey, entries_[i].cbValue};
    }

private:
    struct Entry {
        const char *bytes;  // the key, then the value
        uint32_t cbKey;
        uint32_t cbValue;
    };
    BulkArena &arena_;
    ArenaSequence<Entry> entries_;
};

// Finds the record whose key is a name and its zero (as a look-up of the
// name would) among a snapshot's keys: an open-addressed index of a few
// bytes per record.
class NameIndex {
public:
    // false when the arena is out of memory.
    bool Build(const TableSnapshot &table, BulkArena &arena);
    std::optional<size_t> Find(std::string_view name) const;

private:
    const TableSnapshot *table_ = nullptr;
    uint32_t *slots_ = nullptr;  // record index + 1; 0 empty
    size_t mask_ = 0;
};

}  // namespace zelk::user
