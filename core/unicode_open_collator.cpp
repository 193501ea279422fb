/*
 * Opens the ICU collator for the current locale on first use and keeps it in the shared state.
 * Callers share it and must not close it.
 */
#include "core/internal/log.h"
#include "core/internal/unicode.h"
#include "ylib_unicode.h"

UCollator *YLIBCUnicodeOpenCollator(void)
{
    auto &st = ylib::unicode::GetState();
    // The locale is not looked at again while a collator is kept, so a new locale needs
    // st.collator cleared first.
    if (st.collator)
        return st.collator;
    const char *locale = nullptr;
    if (YLIBCUnicodeGetLocale(nullptr, &locale) < 0)
        return nullptr;
    UErrorCode err = U_ZERO_ERROR;
    UCollator *col = ucol_open(locale, &err);
    if (U_FAILURE(err) || !col) {
        if (col)
            ucol_close(col);
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return nullptr;
    }
    st.collator = col;
    return col;
}
