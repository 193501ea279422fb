#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/internal/bdb_io.h"
#include "core/internal/bdb_scramble.h"
#include "core/internal/list_db_form.h"
#include "core/internal/log.h"

namespace ylib::bdb {

namespace {

struct FreeBlock {
    void operator()(void *p) const { std::free(p); }
};

// The stored list of cb scrambled bytes, unscrambled where the list keeps
// anything: its head, its item offsets and its strings (from the lowest
// string byte to the end). The room between items and strings, most of a
// freshly made list, is left zero. nullptr when the head's counts do not fit
// the block; the unpack checks the rest.
std::unique_ptr<char, FreeBlock> unscramble_list(const rotor::Tables &t, const uint8_t *in,
                                                 size_t cb)
{
    using namespace ylib::listdb;
    const size_t head = item_at(0);
    if (cb < head + 1)
        return nullptr;
    std::unique_ptr<char, FreeBlock> block(static_cast<char *>(std::calloc(1, cb)));
    if (!block)
        return nullptr;
    auto *out = reinterpret_cast<uint8_t *>(block.get());
    rotor::apply_at(t, in, out, head, 0);
    YLIBSZLIST fields;
    std::memcpy(&fields, out, head);
    if (fields.nItem < 0 || static_cast<size_t>(fields.nItem) > (cb - head) / sizeof(char *))
        return nullptr;
    const size_t end = item_at(fields.nItem);
    rotor::apply_at(t, in + head, out + head, end - head, head);
    const uintptr_t lowest = field(out, lowest_at());
    if (lowest < end || lowest > cb)
        return nullptr;
    rotor::apply_at(t, in + lowest, out + lowest, cb - lowest, lowest);
    return block;
}

}  // namespace

PYLIBSZLIST stored_list(const db185_dbt &value)
{
    const rotor::Tables *tables = scrambler();
    if (tables == nullptr)
        return nullptr;
    const auto block =
        value.data == nullptr
            ? nullptr
            : unscramble_list(*tables, static_cast<const uint8_t *>(value.data), value.size);
    if (!block) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    return YLIBCListDBUnpack(block.get(), value.size);
}

}  // namespace ylib::bdb
