/*
 * Loads the key and value pairs of a whole file into the caller's hash through one LineReader, and
 * returns the hash's item count.
 */
#include "core/internal/conf_pair.h"
#include "core/internal/conf_result.h"
#include "core/internal/log.h"
#include "ylib_file.h"

extern "C" int YLIBCFileGetPair(const char *szFile, YLIBSZHASH **ppshHash)
{
    if (szFile == nullptr || ppshHash == nullptr || *ppshHash == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ylib::UniqueFile fp;
    if (!ylib::conf::OpenForReading(szFile, fp))
        return -1;
    ylib::conf::LineReader lines(fp.Get());
    const int rc = ylib::conf::ReadPairs(lines, ppshHash, true, false);
    if (rc != 0) {
        // A positive rc is itself the error code to set; a negative one sets none here.
        if (rc > 0)
            YLIB_SET_ERR(rc);
        return -1;
    }
    return (*ppshHash)->nItem;
}
