/*
 * Copies a table into arena memory with one walk and indexes its keys by name, so that joins need
 * no further reads of the table. Load puts each key and its unscrambled value side by side and
 * keeps a pointer with two lengths; Build hashes those keys into slots that Find then probes. The
 * index holds only record numbers and a pointer to the snapshot, so Load has to come first, and
 * the snapshot and both arenas must outlive the index.
 */
#include "accounts/internal/table_snapshot.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "accounts/internal/db_table.h"
#include "core/internal/bdb_file_walk.h"
#include "core/internal/bdb_scramble.h"
#include "core/internal/log.h"

namespace zelk::user {

int TableSnapshot::Load(PYLIBBDB table, Order order, ylib::bdb::TableWalker &walker)
{
    const ylib::rotor::Tables *tables = ylib::bdb::scrambler();
    if (tables == nullptr)
        return -1;
    // The value is unscrambled straight into the block it is kept in.
    const int r = walker.Walk(table, true, [&](const db185_dbt &key, const db185_dbt &value) {
        // An entry keeps its lengths in 32 bits, so larger sizes are handled like a failed
        // allocation. The extra byte keeps the request above zero when key and value are both
        // empty.
        char *bytes = key.size >= UINT32_MAX || value.size >= UINT32_MAX
                          ? nullptr
                          : static_cast<char *>(arena_.Allocate(key.size + value.size + 1));
        if (bytes == nullptr)
            return 1;
        // memcpy must not be given a null pointer even for zero bytes, and an empty record may
        // carry one.
        if (key.size > 0)
            std::memcpy(bytes, key.data, key.size);
        char *text = bytes + key.size;
        if (value.size > 0)
            ylib::rotor::apply(*tables, static_cast<const uint8_t *>(value.data),
                               reinterpret_cast<uint8_t *>(text), value.size);
        // Text ends at its first zero.
        const size_t cbValue = strnlen(text, value.size);
        // The 1 ends the walk and is read below as lack of memory; other nonzero results are taken
        // as cursor failures.
        return entries_.Push({bytes, static_cast<uint32_t>(key.size),
                              static_cast<uint32_t>(cbValue)})
                   ? 0
                   : 1;
    }, [this] { entries_.Clear(); });
    if (r == 1) {
        YLOG_ERR("no memory for the records of a table");
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    if (r != 0) {
        YLOG_ERR("YLIBCBdbCursorGet() failed! zelkerr=0x%04X", YLIBCErrorGetCode());
        return -1;
    }
    if (order == Order::Key) {
        bool sorted = true;
        // Stops at the first key smaller than the one before it, so a table in order costs one
        // pass and no copy.
        for (size_t i = 1; i < Size() && sorted; ++i)
            sorted = !(Key(i) < Key(i - 1));
        if (!sorted) {
            // Only the small entries are reordered; the key and value bytes stay where they are in
            // the arena.
            std::vector<Entry> all;
            all.reserve(Size());
            for (size_t i = 0; i < Size(); ++i)
                all.push_back(entries_[i]);
            std::stable_sort(all.begin(), all.end(), [](const Entry &a, const Entry &b) {
                return std::string_view(a.bytes, a.cbKey) < std::string_view(b.bytes, b.cbKey);
            });
            for (size_t i = 0; i < Size(); ++i)
                entries_[i] = all[i];
        }
    }
    return 0;
}

bool NameIndex::Build(const TableSnapshot &table, BulkArena &arena)
{
    table_ = &table;
    size_t size = 16;
    // The size is a power of two, so the mask can replace a division, and at least twice the
    // record count: 20 records give 64 slots. At most half are filled, so each probe meets an
    // empty slot and ends.
    while (size < table.Size() * 2)
        size *= 2;
    // The slots are not cleared here; probing relies on the arena handing out zeroed memory.
    slots_ = static_cast<uint32_t *>(arena.Allocate(size * sizeof(uint32_t)));
    if (slots_ == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return false;
    }
    mask_ = size - 1;
    for (size_t i = 0; i < table.Size(); ++i) {
        const std::string_view key = table.Key(i);
        if (key.empty() || key.back() != '\0')
            continue;  // answers no name
        // Hashed without the closing zero, because Find hashes the bare name.
        size_t at = std::hash<std::string_view>{}(key.substr(0, key.size() - 1)) & mask_;
        while (slots_[at] != 0 && table.Key(slots_[at] - 1) != key)
            at = (at + 1) & mask_;
        // The first of equal keys answers, as in a look-up.
        if (slots_[at] == 0)
            slots_[at] = static_cast<uint32_t>(i + 1);
    }
    return true;
}

// Needs a Build that returned true; before that there are no slots to probe.
std::optional<size_t> NameIndex::Find(std::string_view name) const
{
    for (size_t at = std::hash<std::string_view>{}(name) & mask_; slots_[at] != 0;
         at = (at + 1) & mask_) {
        const std::string_view key = table_->Key(slots_[at] - 1);
        // "ann" matches the 4-byte key "ann" plus zero. The last byte needs no check, since Build
        // indexed only keys ending in a zero.
        if (key.size() == name.size() + 1 && key.compare(0, name.size(), name) == 0)
            return slots_[at] - 1;
    }
    return std::nullopt;
}

}  // namespace zelk::user
