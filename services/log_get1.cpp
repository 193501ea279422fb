/*
 * Exports the log of a class as text, with defaults for a null output path or language, then drops
 * the cached event texts.
 */
#include <climits>

#include "core/internal/error_keep.h"
#include "zelk_log.h"

extern "C" int ZELKLogGet1(int logClass, const char *szOutput, const char *szLang)
{
    // Stays empty when the lookup fails, which makes the export return -1.
    char path[PATH_MAX] = "";
    {
        ylib::ErrorStateKeeper keep;  // a class without a file fails the export below
        ZELKLogFileNameGet(logClass, path, sizeof path);
    }
    const int rc = ZELKLogFileExport(path, szOutput != nullptr ? szOutput : "./output",
                                     szLang != nullptr ? szLang : "enu");
    ZELKLogEventTextCacheFree();
    return rc;
}
