#include <unicode/ustring.h>

#include "core/internal/log.h"
#include "core/internal/unicode.h"
#include "ylib_unicode.h"

int YLIBCUnicodeUTF8StrCaseCmp(const char *szA, const char *szB)
{
    namespace uc = ylib::unicode;
    if (!szA || !szB) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -2;
    }
    UCollator *col = YLIBCUnicodeOpenCollator();
    if (!col)
        return -2;
    uc::Utf16 a, b, upperA, upperB;
    if (!uc::ToUtf16(szA, &a) || !uc::UpperUtf16(a, &upperA) || !uc::ToUtf16(szB, &b) ||
        !uc::UpperUtf16(b, &upperB))
        return -2;
    const UCollationResult r = ucol_strcoll(col, upperA.text.get(), -1, upperB.text.get(), -1);
    if (r != UCOL_EQUAL)
        return r == UCOL_LESS ? -1 : 1;
    // The collator ignores some characters ("AD" U+200B "MIN", control
    // bytes): names it calls equal are told apart by their upper-cased code
    // units, so that only case differs between names that compare equal.
    const int units = u_strcmp(upperA.text.get(), upperB.text.get());
    return units < 0 ? -1 : (units > 0 ? 1 : 0);
}
