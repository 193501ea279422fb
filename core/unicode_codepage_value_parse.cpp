/*
 * Finds a language code in a fixed table, ignoring case, and picks the converter number for the
 * wanted kind of code page. Null text and an unknown kind set an error; an unknown language just
 * returns -1.
 */
#include <strings.h>

#include "core/internal/log.h"
#include "ylib_unicode.h"

namespace {
// One row serves all kinds: Windows and media take a, DOS takes b, and Mac is worked out from a.
struct Language {
    const char *code;
    int a; // Windows (ANSI) converter
    int b; // DOS (OEM) converter
};
// "fre" gives 15 for Windows and 4 for DOS. Where both numbers are equal, as for "jpn", the two
// kinds share a converter.
constexpr Language kLanguages[] = {
    {"utf8", 0, 0},  {"enu", 15, 2},  {"fre", 15, 4},  {"ger", 15, 4},  {"ita", 15, 4},  {"spn", 15, 4},
    {"cht", 12, 12}, {"chs", 10, 10}, {"jpn", 9, 9},   {"krn", 11, 11}, {"csy", 13, 5},  {"ptb", 15, 4},
    {"rus", 14, 8},  {"dan", 15, 4},  {"nor", 15, 4},  {"sve", 15, 4},  {"nld", 15, 4},  {"plk", 13, 5},
    {"ptg", 15, 4},  {"hun", 13, 5},  {"trk", 17, 6},  {"ara", 18, 18},
};
} // namespace

int YLIBCUnicodeCodepageValueParse(int kind, const char *szCode)
{
    if (!szCode) {
        YLOG_ERR("Bad parameter (%d).", kind);
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const Language *lang = nullptr;
    for (const Language &l : kLanguages) {
        if (strcasecmp(l.code, szCode) == 0) {
            lang = &l;
            break;
        }
    }
    if (!lang)
        return -1;
    // The kind is looked at only after the language was found, so an unknown language hides a bad
    // kind.
    switch (kind) {
    case YLIB_CP_KIND_WIN:
    case YLIB_CP_KIND_MEDIA:
        return lang->a;
    case YLIB_CP_KIND_DOS:
        return lang->b;
    // Changing a row's a also moves its Mac result: "fre" gives 15 + YLIB_CP_MAC_OFFSET.
    case YLIB_CP_KIND_MAC:
        // UTF-8 has no Mac code page of its own: it stays UTF-8.
        return lang->a == YLIB_CP_UTF8 ? YLIB_CP_UTF8 : lang->a + YLIB_CP_MAC_OFFSET;
    default:
        YLOG_ERR("Bad parameter (%d).", kind);
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
}
