/*
 * Makes one attempt to format into a heap buffer. A return of 0 means the text fitted, 1 that the
 * buffer was enlarged and the caller must format again with a fresh va_list, and -1 that it
 * failed.
 */
#include <cstdio>
#include <cstdlib>

#include "core/internal/log.h"
#include "ylib_mem.h"
#include "ylib_string.h"

int YLIBCStrSetV(char **pszNew, size_t *pcbAlloc, size_t *pcchLen, const char *format, va_list ap)
{
    YLIB_CHECK_ARG(((void *)0) != pszNew, -1);
    YLIB_CHECK_ARG(((void *)0) != *pszNew, -1);
    YLIB_CHECK_ARG(((void *)0) != pcbAlloc, -1);
    YLIB_CHECK_ARG(0 != *pcbAlloc, -1);
    YLIB_CHECK_ARG(NULL != format, -1);

    const int n = std::vsnprintf(*pszNew, *pcbAlloc, format, ap);
    if (n < 0) {
        // From here on a failure leaves *pszNew null, so the caller has nothing left to free.
        std::free(*pszNew);
        *pszNew = nullptr;
        YLIB_SET_ERR(YLIB_ERR_FORMAT_BUFFER);
        return -1;
    }
    const size_t len = static_cast<size_t>(n);
    if (pcchLen)
        *pcchLen = len;
    // The zero needs a byte too: a length of 8 in a buffer of 8 is cut, and the buffer grows to 9.
    if (len < *pcbAlloc)
        return 0;
    *pszNew = static_cast<char *>(reallocf(*pszNew, len + 1));
    if (!*pszNew) {
        *pcbAlloc = 0;
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    *pcbAlloc = len + 1;
    return 1;
}
