/*
 * Tells from a stored time stamp whether a table is stale: 1 means rebuild, 0 means keep or bad
 * parameter.
 */
#include <cstdint>
#include <cstring>
#include <ctime>

#include "core/internal/log.h"
#include "zelk_wins.h"

extern "C" int BlWINIBdbNeedRebuild(PYLIBBDB pTable)
{
    if (pTable == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return 0;
    }
    void *data = nullptr;
    size_t cb = 0;
    // Only a missing record asks for a rebuild; other read errors answer 0.
    if (YLIBCBdbGet(pTable, ZELK_BDB_KEY_EXPIRE_TIME, ZELK_BDB_KEY_EXPIRE_TIME_LEN, &data, &cb) != 0)
        return YLIBCErrorGetCode() == YLIB_ERR_NOT_FOUND ? 1 : 0;
    // A record shorter than four bytes leaves 0 here, so the age counts from the epoch.
    int32_t stored = 0;
    if (cb >= sizeof stored)
        std::memcpy(&stored, data, sizeof stored);
    YLIBCBdbFree(data);
    // Unsigned on purpose of the comparison: a stamp 5 seconds ahead gives -5, which wraps to
    // 4294967291 and counts as very old.
    const auto age = static_cast<uint32_t>(static_cast<int32_t>(time(nullptr)) - stored);
    return age > ZELK_DOMAIN_LIST_FRESH ? 1 : 0;
}
