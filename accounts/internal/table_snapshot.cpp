#include "accounts/internal/table_snapshot.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "accounts/internal/db_table.h"
#include "core/internal/log.h"

namespace zelk::user {

int TableSnapshot::Load(PYLIBBDB table, Order order)
{
    if (YLIBCBdbCursorSetType(table, YLIB_BDB_CURSOR_FIRST) != 0) {
        YLOG_ERR("YLIBCBdbCursorSetType() failed, zelkerr=0x%04X", YLIBCErrorGetCode());
        return -1;
    }
    CursorBuffers c;
    int result = 0;
    for (;;) {
        if (YLIBCBdbCursorGet(table, 1, &c.key, &c.cbKey, &c.value, &c.cbValue) != 0) {
            if (YLIBCErrorGetCode() != YLIB_ERR_DB_END) {
                YLOG_ERR("YLIBCBdbCursorGet() failed! zelkerr=0x%04X", YLIBCErrorGetCode());
                result = -1;
            }
            break;
        }
        if (table->cursorType != YLIB_BDB_CURSOR_NEXT)
            YLIBCBdbCursorSetType(table, YLIB_BDB_CURSOR_NEXT);
        // Never past the sizes the table gave; text ends at its first zero.
        const auto *value = static_cast<const char *>(c.value);
        const size_t cbValue = value == nullptr ? 0 : strnlen(value, c.cbValue);
        char *bytes = c.cbKey >= UINT32_MAX || cbValue >= UINT32_MAX
                          ? nullptr
                          : static_cast<char *>(arena_.Allocate(c.cbKey + cbValue + 1));
        if (bytes == nullptr || !entries_.Push({bytes, static_cast<uint32_t>(c.cbKey),
                                                static_cast<uint32_t>(cbValue)})) {
            YLOG_ERR("no memory for the records of a table");
            YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
            result = -1;
            break;
        }
        if (c.cbKey > 0)
            std::memcpy(bytes, c.key, c.cbKey);
        if (cbValue > 0)
            std::memcpy(bytes + c.cbKey, value, cbValue);
    }
    YLIBCBdbCursorSetType(table, YLIB_BDB_CURSOR_NEXT);
    if (result != 0)
        return -1;
    if (order == Order::Key) {
        bool sorted = true;
        for (size_t i = 1; i < Size() && sorted; ++i)
            sorted = !(Key(i) < Key(i - 1));
        if (!sorted) {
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
    while (size < table.Size() * 2)
        size *= 2;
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
        size_t at = std::hash<std::string_view>{}(key.substr(0, key.size() - 1)) & mask_;
        while (slots_[at] != 0 && table.Key(slots_[at] - 1) != key)
            at = (at + 1) & mask_;
        // The first of equal keys answers, as in a look-up.
        if (slots_[at] == 0)
            slots_[at] = static_cast<uint32_t>(i + 1);
    }
    return true;
}

std::optional<size_t> NameIndex::Find(std::string_view name) const
{
    for (size_t at = std::hash<std::string_view>{}(name) & mask_; slots_[at] != 0;
         at = (at + 1) & mask_) {
        const std::string_view key = table_->Key(slots_[at] - 1);
        if (key.size() == name.size() + 1 && key.compare(0, name.size(), name) == 0)
            return slots_[at] - 1;
    }
    return std::nullopt;
}

}  // namespace zelk::user
