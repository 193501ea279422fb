/*
 * Copies a text whole or leaves the buffer untouched.
 */
#include "shares/internal/share_text.h"

#include <cstring>

#include "core/internal/log.h"

namespace zelk::share_text {

bool PutSpan(const char *text, std::size_t len, char *szOut, int cbOut)
{
    // The NUL needs a byte too: len 7 fits cbOut 8, len 8 does not.
    if (cbOut <= 0 || len >= static_cast<std::size_t>(cbOut)) {
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
        return false;
    }
    std::memcpy(szOut, text, len);
    szOut[len] = '\0';
    return true;
}

} // namespace zelk::share_text
