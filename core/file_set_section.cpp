/*
 * Writes a section through YLIBCFileModifySection in its write mode and returns that call's result
 * unchanged. A null hash is refused here; the other arguments are passed on unchecked.
 */
#include "core/internal/log.h"
#include "ylib_file.h"

extern "C" int YLIBCFileSetSection(const char *szFile, const char *szSection, const char *szNewName,
                                   YLIBSZHASH *pshHash, const char *szFormat)
{
    if (pshHash == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    return YLIBCFileModifySection(szFile, szSection, szNewName, pshHash, YLIB_FILE_SECTION_WRITE,
                                  szFormat);
}
