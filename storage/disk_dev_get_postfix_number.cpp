#include "zelk_external_disk.h"

#include "core/internal/log.h"
#include "ylib_file.h"

extern "C" int ZELKDiskDevGetPostfixNumber(const char *szName, int *pNumber, int portType)
{
    if (!szName || !pNumber) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    *pNumber = -1;
    const char *table = portType == ZELK_PORT_ESATA ? ZELK_ESATA_GUID_TABLE
                        : portType == ZELK_PORT_USB ? ZELK_USB_GUID_TABLE
                                                    : nullptr;
    if (!table) {
        YLOG_ERR("DISK_PORT_TYPE unsupported %d", portType);
        return -1;
    }
    char szGUID[256] = {};
    if (YLIBCFileGetKeyValue(table, szName, szGUID, sizeof szGUID, 0) <= 0 || !szGUID[0]) {
        YLIB_SET_ERR(YLIB_ERR_NOT_FOUND);
        return -1;
    }
    return ZELKDiskGUIDGetPostfixNumber(szGUID, pNumber, portType);
}
