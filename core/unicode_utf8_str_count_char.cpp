/*
 * Counts the code points of a UTF-8 text by way of UTF-16: a surrogate pair counts once, a letter
 * and a separate accent count as two.
 */
#include <unicode/ustring.h>

#include "core/internal/log.h"
#include "core/internal/unicode.h"
#include "ylib_unicode.h"

int YLIBCUnicodeUTF8StrCountChar(const char *szSrc)
{
    if (!szSrc) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ylib::unicode::Utf16 text;
    if (!ylib::unicode::ToUtf16(szSrc, &text))
        return -1;
    return u_countChar32(text.text.get(), -1);
}
