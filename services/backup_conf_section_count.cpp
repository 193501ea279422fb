/*
 * Counts the section headers of a configuration file, line by line. A file that does not exist
 * counts as 0; a null path or any other open failure gives -1 with the error code set.
 */
#include <cerrno>

#include "core/internal/conf_line.h"
#include "core/internal/conf_result.h"
#include "core/internal/log.h"
#include "zelk_backup.h"

int ZELKBackupConfSectionCount(const char *szFile)
{
    if (szFile == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ylib::conf::Source src;
    if (ylib::conf::OpenSource(szFile, "r", src) != 0) {
        if (src.openErrno == ENOENT)
            return 0;
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    ylib::conf::LineReader lines(src.fp.Get());
    int count = 0;
    while (lines.Next())
        count += ylib::conf::IsSectionHeader(lines.Text()) ? 1 : 0;
    // Next() ends the loop on a read error too, so a partial count is turned into -1 here.
    if (lines.Failed()) {
        YLIB_SET_ERR(YLIB_ERR_READ);
        return -1;
    }
    return count;
}
