/*
 * Uppercases a zero-terminated UTF-16 text by the rules of the current locale, enlarging the
 * caller's buffer once if it is too small. Returns the length in UTF-16 units, without the zero.
 * The buffer may go to realloc, so it must come from the malloc family, and *ppDest may change.
 */
#include <cstdlib>
#include <limits>

#include <unicode/ustring.h>

#include "core/internal/log.h"
#include "ylib_unicode.h"

namespace {
// A result that exactly fills the buffer has no terminating zero: count it
// as too small, so the caller always gets a terminated text.
bool NeedsMoreRoom(UErrorCode err) { return err == U_BUFFER_OVERFLOW_ERROR || err == U_STRING_NOT_TERMINATED_WARNING; }
} // namespace

int YLIBCUnicodeUTF16StrUpper(const UChar *pSrc, UChar **ppDest, int cchCapacity)
{
    if (!pSrc || !ppDest || !*ppDest || cchCapacity <= 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const char *locale = nullptr;
    if (YLIBCUnicodeGetLocale(nullptr, &locale) < 0)
        return -1;
    UErrorCode err = U_ZERO_ERROR;
    // ICU returns the full length even when the text does not fit. "straße" has 6 units but
    // "STRASSE" 7, so a capacity of 7 leaves no zero and the buffer grows to 8.
    int32_t len = u_strToUpper(*ppDest, cchCapacity, pSrc, -1, locale, &err);
    if (U_SUCCESS(err) && !NeedsMoreRoom(err))
        return len;
    // A length below the capacity contradicts a report of too little room, so it is not used for
    // resizing.
    if (!NeedsMoreRoom(err) || len < cchCapacity) {
        YLIB_SET_ERR(YLIB_ERR_GENERIC);
        return -1;
    }
    if (len >= std::numeric_limits<int32_t>::max()) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    auto *grown = static_cast<UChar *>(std::realloc(*ppDest, (static_cast<std::size_t>(len) + 1) * sizeof(UChar)));
    // A failed realloc keeps the old block, so *ppDest is still valid and the caller's to free.
    if (!grown) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    *ppDest = grown;
    const int32_t capacity = len + 1;
    // ICU calls return at once when handed a failure code, so the overflow must be cleared before
    // the second try.
    err = U_ZERO_ERROR;
    len = u_strToUpper(*ppDest, capacity, pSrc, -1, locale, &err);
    if (U_FAILURE(err) || err == U_STRING_NOT_TERMINATED_WARNING) {
        YLIB_SET_ERR(YLIB_ERR_GENERIC);
        return -1;
    }
    return len;
}
