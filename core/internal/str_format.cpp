/*
 * Repeats one formatting call for as long as it answers 1, passing the buffer and its size by
 * address each time.
 */
#include "core/internal/str_format.h"

#include <cstdlib>

#include "core/internal/log.h"
#include "ylib_string.h"

namespace ylib::str {

bool FormatLoop(char **pszBuf, std::size_t *pcbAlloc, std::size_t *pcchLen, const char *format, va_list ap)
{
    if (*pszBuf == nullptr) {
        *pcbAlloc = 256;
        *pszBuf = static_cast<char *>(std::malloc(*pcbAlloc));
        if (*pszBuf == nullptr) {
            YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
            return false;
        }
    }
    for (;;) {
        va_list again;
        // A va_list that has been read cannot be read again, so each pass uses up a fresh copy.
        va_copy(again, ap);
        const int r = YLIBCStrSetV(pszBuf, pcbAlloc, pcchLen, format, again);
        va_end(again);
        if (r != 1)
            return r == 0;
    }
}

} // namespace ylib::str
