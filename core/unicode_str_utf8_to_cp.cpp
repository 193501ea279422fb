/*
 * Converts UTF-8 to the code page of a converter by way of UTF-16, then passes the result to
 * PutOutput with the caller's buffer. The working buffer is sized for the worst case, so one
 * conversion is enough.
 */
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/internal/log.h"
#include "core/internal/unicode.h"
#include "ylib_unicode.h"

int YLIBCUnicodeStrUTF8ToCP(int idx, const char *szSrc, char *szOut, int cbOut)
{
    namespace uc = ylib::unicode;
    if (!szSrc || !uc::OutputArgsOk(szOut, cbOut)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // No converter is needed here: the bytes go on unchanged, with only their length checked.
    if (idx == YLIB_CP_UTF8) {
        const std::size_t len = std::strlen(szSrc);
        if (len > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
            YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
            return -1;
        }
        return uc::PutOutput(szSrc, static_cast<int>(len), szOut, cbOut);
    }
    UConverter *cnv = YLIBCUnicodeOpenConvertor(idx);
    if (!cnv)
        return -1;
    uc::Utf16 text;
    if (!uc::ToUtf16(szSrc, &text))
        return -1;
    // The converter's largest character size counts for each UTF-16 unit: 10 units at 2 bytes need
    // 2 * 10 + 1 = 21. The wide type lets the product be compared with the int32_t limit before it
    // is narrowed.
    const long long cbLong = static_cast<long long>(ucnv_getMaxCharSize(cnv)) * text.length + 1;
    if (cbLong > std::numeric_limits<int32_t>::max()) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const int32_t cb = static_cast<int32_t>(cbLong);
    uc::CBuffer out(static_cast<char *>(std::malloc(static_cast<std::size_t>(cb))));
    if (!out) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    // ucnv_fromUChars resets the shared converter first, so a failure of an
    // earlier call leaves nothing behind.
    UErrorCode err = U_ZERO_ERROR;
    // The -1 marks the source as zero-terminated. A character the code page lacks ends in an error
    // here, because of the stop callback set when the converter was opened.
    const int32_t len = ucnv_fromUChars(cnv, out.get(), cb, text.text.get(), -1, &err);
    if (U_FAILURE(err)) {
        YLIB_SET_ERR(YLIB_ERR_GENERIC);
        return -1;
    }
    return uc::PutOutput(out.get(), len, szOut, cbOut);
}
