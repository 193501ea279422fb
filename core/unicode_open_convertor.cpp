/*
 * Opens the ICU converter for an index on first use and keeps it in the shared state, one for each
 * index. Callers share it and must not close it.
 */
#include "core/internal/log.h"
#include "core/internal/unicode.h"
#include "ylib_unicode.h"

UConverter *YLIBCUnicodeOpenConvertor(int idx)
{
    // The index goes straight into the converters array, so this check has to come first.
    if (idx < 0 || idx >= YLIB_CP_CONVERTERS) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    auto &st = ylib::unicode::GetState();
    if (st.converters[idx])
        return st.converters[idx];
    const char *name = ylib::unicode::ConverterName(idx);
    if (!name)
        return nullptr;
    ylib::unicode::UseSystemConverterTables();
    UErrorCode err = U_ZERO_ERROR;
    UConverter *cnv = ucnv_open(name, &err);
    if (U_SUCCESS(err) && cnv) {
        // A character the code page cannot hold fails the conversion instead
        // of turning silently into a substitute byte.
        ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    }
    // Also catches a converter that opened but refused the callback; it is closed here and never
    // stored half set up.
    if (U_FAILURE(err) || !cnv) {
        if (cnv)
            ucnv_close(cnv);
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return nullptr;
    }
    st.converters[idx] = cnv;
    return cnv;
}
