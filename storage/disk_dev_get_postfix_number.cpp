#include "zelk_external_disk.h"

#include <optional>
#include <string>

#include "core/internal/log.h"
#include "storage/internal/postfix_files.h"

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
    // The table lies in /tmp: only one of root's is read; anything else
    // names no GUID.
    const std::optional<std::string> guid = ylib::port::DiskGuidOf(files.guidTable, szName);
    if (!guid) {
        YLIB_SET_ERR(YLIB_ERR_NOT_FOUND);
        return -1;
    }
    return ZELKDiskGUIDGetPostfixNumber(guid->c_str(), pNumber, portType);
}
