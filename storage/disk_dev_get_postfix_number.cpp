#include "zelk_external_disk.h"

#include <fcntl.h>

#include "core/internal/log.h"
#include "core/internal/shared_folder.h"
#include "storage/internal/postfix_files.h"
#include "ylib_file.h"

extern "C" int ZELKDiskDevGetPostfixNumber(const char *szName, int *pNumber, int portType)
{
    if (!szName || !pNumber) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    *pNumber = -1;
    ylib::port::PostfixFiles files;
    if (!ylib::port::PostfixFilesOf(portType, &files))
        return -1;
    const char *table = files.guidTable;
    char szGUID[256] = {};
    // The table lies in /tmp: only one of root's is read (it cannot be
    // swapped there once seen); anything else names no GUID.
    if (!ylib::shared::OpenOwn(table, O_RDONLY).Valid()) {
        YLIB_SET_ERR(YLIB_ERR_NOT_FOUND);
        return -1;
    }
    if (YLIBCFileGetKeyValue(table, szName, szGUID, sizeof szGUID, 0) <= 0 || !szGUID[0]) {
        YLIB_SET_ERR(YLIB_ERR_NOT_FOUND);
        return -1;
    }
    return ZELKDiskGUIDGetPostfixNumber(szGUID, pNumber, portType);
}
