#include <cstdio>

#include "core/internal/lock_table.h"
#include "ylib_lock.h"

extern "C" int YLIBCFileLockCloseAll(void)
{
    // In a child right after fork: the descriptors are closed without
    // unlocking, so the parent's hold stays as it is.
    int result = 0;
    for (YLIBFILELOCK *row = ylib::lock::gTable; row->bit != 0; ++row) {
        row->refCount = 0;
        if (row->fp != nullptr && std::fclose(row->fp) != 0)
            result = -1;
        row->fp = nullptr;
    }
    return result;
}
