/*
 * Reports from the global section of the Samba configuration which realm or workgroup the machine
 * uses and whether it is a domain member. The section is loaded into a hash, the security value
 * decides which key holds the name, and the results are written only once both keys are found. The
 * hash is freed on one path shared by success and failure.
 */
#include <cstring>

#include "core/internal/log.h"
#include "ylib_file.h"
#include "ylib_hash.h"
#include "zelk_wins.h"

namespace {

// Cuts src to cb - 1 bytes: with cb 4, "SALES" becomes "SAL". A null or empty buffer is skipped,
// so a caller may ask for the flags alone.
void copy_cut(char *dst, int cb, const char *src)
{
    if (dst == nullptr || cb <= 0)
        return;
    std::strncpy(dst, src, static_cast<size_t>(cb) - 1);
    dst[cb - 1] = '\0';
}

}  // namespace

extern "C" int WINIQuery1(char *szBuf, int cbBuf, int *pblDomain, int *pblSamba)
{
    if (pblDomain == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    PYLIBSZHASH global = YLIBCSzHashAlloc(1024);
    if (global == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    int result = -1;
    // Runs once; a break leads to the free below with result still -1.
    do {
        if (YLIBCFileGetSection(ZELK_SMB_CONF, "global", &global) < 0) {
            YLOG_ERR("YLIBCFileGetSection failed [%X]!!", YLIBCErrorGetCode());
            break;
        }
        const char *security = YLIBCSzHashGetValue(global, "security");
        if (security == nullptr) {
            YLOG_ERR("key [security] not found or error!!");
            break;
        }
        const bool ads = std::strcmp(security, "ads") == 0;
        const char *name = YLIBCSzHashGetValue(global, ads ? "realm" : "workgroup");
        if (name == nullptr) {
            if (ads)
                YLOG_ERR("key [realm] not found or error!!");
            else
                YLOG_ERR("key [workgroup] not found or error!!");
            break;
        }
        // Copied before the hash is freed, as the name may belong to it.
        copy_cut(szBuf, cbBuf, name);
        *pblDomain = ads || std::strcmp(security, "domain") == 0 ? 1 : 0;
        if (pblSamba != nullptr)
            *pblSamba = BlZELKWinSambaEnabled();
        result = 0;
    } while (false);
    YLIBCSzHashFree(global);
    return result;
}
