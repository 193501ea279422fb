/*
 * Makes sure a heap block holds at least the needed bytes, allocating or growing it and keeping
 * pointer and recorded size in step.
 */
#include <cerrno>
#include <cstdlib>

#include "core/internal/log.h"
#include "ylib_mem.h"
#include "ylib_string.h"

int YLIBCCheckAndRealloc(void **ppData, size_t *pcbAlloc, size_t cbNeed)
{
    if (!ppData || !pcbAlloc || cbNeed == 0 || (*ppData && *pcbAlloc == 0)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (!*ppData) {
        *ppData = std::calloc(1, cbNeed);
        if (!*ppData) {
            YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
            YLOG_ERR("NULL == *ppData, NULL == malloc(%zd). errno=%d/%m", static_cast<ssize_t>(cbNeed), errno);
            return -1;
        }
        *pcbAlloc = cbNeed;
        return 0;
    }
    // Never shrinks: a block of 100 bytes asked for 60 stays as it is.
    if (*pcbAlloc >= cbNeed)
        return 0;
    // The old size is saved for the log, since a failure zeroes the count. reallocf frees the old
    // block on failure, so nothing is left for the caller to free.
    const size_t had = *pcbAlloc;
    *ppData = reallocf(*ppData, cbNeed);
    if (!*ppData) {
        *pcbAlloc = 0;
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        YLOG_ERR("NULL != *ppData, cbNeed=[%zd] > *pcbAlloc=[%zd]. errno=%d/%m", static_cast<ssize_t>(cbNeed),
                 static_cast<ssize_t>(had), errno);
        return -1;
    }
    *pcbAlloc = cbNeed;
    return 0;
}
