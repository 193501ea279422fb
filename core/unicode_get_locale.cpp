/*
 * Hands out the locale name of the shared state and checks it against a fixed list, remembering a
 * success in localeValid.
 */
#include <cstring>

#include "core/internal/log.h"
#include "core/internal/unicode.h"
#include "ylib_unicode.h"

int YLIBCUnicodeGetLocale(const int *pCheck, const char **pszLocale)
{
    static const char *const kAllowed[] = {"",      "de_DE", "en_US", "es_ES",      "fr_FR",       "it_IT",
                                           "ja_JP", "ko_KR", "pt_BR", "zh__PINYIN", "zh_TW_STROKE"};
    auto &st = ylib::unicode::GetState();
    // Set before the check, so the caller gets the name even when -1 follows. It is the state's
    // own text, not to be freed.
    if (pszLocale)
        *pszLocale = st.locale;
    // A non-null pCheck forces a new comparison; the value it points to is not read.
    if (!pCheck && st.localeValid)
        return 1;
    for (const char *name : kAllowed) {
        if (std::strcmp(name, st.locale) == 0) {
            st.localeValid = true;
            return 1;
        }
    }
    YLIB_SET_ERR(YLIB_ERR_NOT_FOUND);
    return -1;
}
