// The stored form of a string list: the block byte for byte with its
// pointers (lowest string byte, shared empty string, items) replaced by
// their offsets from the block's start, in pointer-sized fields of the
// machine's byte order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ylib_list.h"

namespace ylib::listdb {

// Byte offsets of the pointer fields.
size_t lowest_at();
size_t empty_at();
size_t item_at(int i);

// Reads or writes a pointer-sized field of a block.
uintptr_t field(const void *block, size_t at);
void set_field(void *block, size_t at, uintptr_t value);

}  // namespace ylib::listdb
