/*
 * Finds the pointer fields of a string list block and copies them in and out as integers.
 */
#include "core/internal/list_db_form.h"

#include <cstring>

namespace ylib::listdb {

size_t lowest_at()
{
    return offsetof(YLIBSZLIST, pLowest);
}

size_t empty_at()
{
    return offsetof(YLIBSZLIST, pEmpty);
}

// With 8-byte pointers, item 3 lies 24 bytes after item 0.
size_t item_at(int i)
{
    return offsetof(YLIBSZLIST, item) + static_cast<size_t>(i) * sizeof(char *);
}

uintptr_t field(const void *block, size_t at)
{
    // Copied with memcpy, so block need not be aligned for a pointer.
    uintptr_t v;
    std::memcpy(&v, static_cast<const char *>(block) + at, sizeof v);
    return v;
}

void set_field(void *block, size_t at, uintptr_t value)
{
    std::memcpy(static_cast<char *>(block) + at, &value, sizeof value);
}

}  // namespace ylib::listdb
