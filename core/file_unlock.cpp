/*
 * Gives back one hold on each lock row named in the bits and releases the lock itself when the
 * last hold goes. Rows that are not held are skipped without an error.
 */
#include "core/internal/lock_table.h"
#include "ylib_lock.h"

extern "C" int YLIBCFileUnlock(uint32_t uBits)
{
    const uint32_t bits = uBits & ~YLIB_LOCK_OP_MASK;
    int result = 0;
    for (YLIBFILELOCK *row = ylib::lock::gTable; row->bit != 0; ++row) {
        if (!(bits & row->bit) || row->refCount <= 0 || row->fp == nullptr)
            continue;
        if (row->refCount > 1) {
            --row->refCount;
            continue;
        }
        // A failed release does not stop the walk; the remaining rows are still handled and the
        // call returns -1.
        if (!ylib::lock::ReleaseRow(*row))
            result = -1;
    }
    return result;
}
