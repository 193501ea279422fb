/*
 * Formats a text through FormatLoop, which starts with a null buffer and size 0, and returns the
 * resulting buffer or null on failure.
 */
#include "core/internal/log.h"
#include "core/internal/str_format.h"
#include "ylib_string.h"

char *YLIBCStrGet(const char *format, ...)
{
    YLIB_CHECK_ARG(((void *)0) != format, nullptr);
    size_t cb = 0;
    char *buf = nullptr;
    va_list ap;
    va_start(ap, format);
    const bool ok = ylib::str::FormatLoop(&buf, &cb, nullptr, format, ap);
    va_end(ap);
    return ok ? buf : nullptr;
}
