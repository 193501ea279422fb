// Where ICU finds the system's own converter tables ("zelk_win_*",
// "zelk_mac_*"): they are .cnv files in an ICU data folder of ours, built from
// ICU's own converters at build time. ICU's common data stays linked in; our
// folders are put in front of ICU's data path the first time a converter is
// opened. The folders are compiled in (the installed folder first, then the
// build tree's), so the tables are found without any environment variable,
// also by programs run with a cleared environment; a path ICU already had
// (ICU_DATA) is kept after ours.
#include <string>

#include <unicode/putil.h>

#include "core/internal/unicode.h"

#ifndef YLIB_ICU_DATA_PATH
#define YLIB_ICU_DATA_PATH ""
#endif

namespace ylib::unicode {

void UseSystemConverterTables()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    std::string path = YLIB_ICU_DATA_PATH;
    if (path.empty())
        return;
    const char *before = u_getDataDirectory();
    if (before && *before) {
        path += U_PATH_SEP_CHAR;
        path += before;
    }
    u_setDataDirectory(path.c_str());
}

} // namespace ylib::unicode
