/*
 * Formats into the caller's buffer, or starts from none when szBuf is null. FormatLoop can replace
 * the buffer, so the caller must go on with the returned pointer.
 */
#include "core/internal/log.h"
#include "core/internal/str_format.h"
#include "ylib_string.h"

char *YLIBCStrSet(char *szBuf, size_t *pcbAlloc, size_t *pcchLen, const char *format, ...)
{
    YLIB_CHECK_ARG(((void *)0) != format, nullptr);
    size_t cb = 0;
    // The size is required only with a given buffer; without one pcbAlloc may be null.
    if (szBuf) {
        YLIB_CHECK_ARG(((void *)0) != pcbAlloc, nullptr);
        YLIB_CHECK_ARG(0 != *pcbAlloc, nullptr);
        cb = *pcbAlloc;
    }
    va_list ap;
    va_start(ap, format);
    const bool ok = ylib::str::FormatLoop(&szBuf, &cb, pcchLen, format, ap);
    va_end(ap);
    if (pcbAlloc)
        *pcbAlloc = ok ? cb : 0;
    return ok ? szBuf : nullptr;
}
