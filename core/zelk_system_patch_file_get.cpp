#include "ylib_volume.h"

#include <cstring>

#include "core/internal/log.h"

namespace {
// The files the updater copies to the disk's system partition, one 64-byte
// field each.
const char kTable[ZELK_PATCH_FILE_COUNT][ZELK_PATCH_FILE_NAME_SIZE] = {
    "zImage", "rd.bin", "updater", "VERSION"};
} // namespace

extern "C" int ZELKSystemPatchFileGet(char *szBuf, unsigned int cbBuf, int *pCount)
{
    if (!szBuf || !pCount || cbBuf == 0) {
        YLOG_ERR("parameter cannot be NULL");
        return -1;
    }
    memcpy(szBuf, kTable, cbBuf < sizeof kTable ? cbBuf : sizeof kTable);
    *pCount = ZELK_PATCH_FILE_COUNT;
    return 0;
}
