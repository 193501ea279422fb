/*
 * Uppercases a UTF-8 text by way of UTF-16 and passes the result to PutOutput with the caller's
 * buffer. Case mapping can change the length, so the result gets a buffer sized from the
 * uppercased text.
 */
#include <cstdlib>

#include <unicode/ustring.h>

#include "core/internal/log.h"
#include "core/internal/unicode.h"
#include "ylib_unicode.h"

int YLIBCUnicodeUTF8StrUpper(const char *szSrc, char *szOut, int cbOut)
{
    namespace uc = ylib::unicode;
    if (!szSrc || !uc::OutputArgsOk(szOut, cbOut)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (*szSrc == '\0')
        return uc::PutOutput("", 0, szOut, cbOut);
    uc::Utf16 text, upper;
    if (!uc::ToUtf16(szSrc, &text) || !uc::UpperUtf16(text, &upper))
        return -1;
    // At most three UTF-8 bytes per UTF-16 unit.
    const int32_t cb = 6 * upper.length + 1;
    // Twice the worst case is reserved: 4 units get 25 bytes, while at most 13 are needed with the
    // zero.
    uc::CBuffer utf8(static_cast<char *>(std::malloc(static_cast<std::size_t>(cb))));
    if (!utf8) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    UErrorCode err = U_ZERO_ERROR;
    int32_t len = 0;
    // len receives the byte count without the zero, which is what PutOutput is given.
    u_strToUTF8(utf8.get(), cb, &len, upper.text.get(), upper.length, &err);
    if (U_FAILURE(err)) {
        YLIB_SET_ERR(YLIB_ERR_GENERIC);
        return -1;
    }
    return uc::PutOutput(utf8.get(), len, szOut, cbOut);
}
