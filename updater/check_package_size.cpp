/*
 * Decides whether a package can be unpacked, by looking for one writable internal volume with more
 * free space than the package needs. CheckPackageSize guards the null argument and logs the
 * result, while Check does the work. A shortage also sets the message shown to the user before -1
 * goes back.
 */
#include <cstdint>
#include <cstdio>

#include "core/internal/log.h"
#include "updater/internal/user_message.h"
#include "updt_analysis.h"
#include "updt_report.h"
#include "ylib_error.h"
#include "ylib_fs.h"
#include "ylib_list.h"
#include "ylib_volume.h"

namespace {

// Frees the list wherever the enumeration has moved it.
struct ListHolder {
    YLIBSZLIST *&psl;
    ~ListHolder() { YLIBCSzListFree(psl); }
};

// The packages are unpacked beside their archive: twice their size, in KB.
int64_t NeededKBytes(int64_t llPackage)
{
    // Doubling is clamped at both ends, because signed overflow is undefined: anything above
    // INT64_MAX / 2 becomes INT64_MAX.
    if (llPackage > INT64_MAX / 2) return INT64_MAX;
    if (llPackage < INT64_MIN / 2) return INT64_MIN;
    return 2 * llPackage;
}

int Check(const UPDTVERSION *pPatch)
{
    const int64_t llNeed = NeededKBytes(pPatch->packageextractsize);
    YLIBSZLIST *psl = YLIBCSzListAlloc(1024);
    if (psl == nullptr) return -1;
    const ListHolder hold{psl};
    const FS_PATH_ENUM_FILTER filter = {"/volume", ZELK_FS_ENUM_RW};
    if (ZELKFSPathEnum(&filter, &psl) < 0) {
        YLOG_ERR("Failed to enumerate file system path, errno=%d \n", YLIBCErrorGetCode());
        return -1;
    }

    int nExternal = 0;
    bool blRoom = false;
    for (int i = 0; i < psl->nItem && !blRoom; ++i) {
        const char *szPath = psl->item[i];
        VOLUME_PATH_INFO info{};
        // A path that cannot be parsed is counted with the external ones. An empty list leaves
        // both counts at 0, which also ends as nothing to check.
        if (ZELKVolumePathParse(szPath, &info) == 1 && info.type == ZELK_VOLUME_INTERNAL) {
            const unsigned long long ullAvail = ZELKFSGetFSAvailSize(szPath) >> 10;
            // A negative need is tested first, since the cast to unsigned would turn it into a
            // huge number. Free space equal to the need is not enough.
            blRoom = llNeed < 0 || ullAvail > static_cast<unsigned long long>(llNeed);
        } else {
            ++nExternal;
        }
    }
    // Packages are only ever unpacked on an internal volume: without one
    // there is nothing to check.
    if (nExternal == psl->nItem) return 0;
    YLOG_ERR("[%s] Find [%d] internal volume, external volume count= [%d]", "CheckPackageSize",
             psl->nItem, nExternal);
    if (blRoom) return 0;
    char szText[160];
    // KB become whole MB, with one added so that the figure is never too low: a need of 600000 KB
    // gives 585 + 1 = 586.
    std::snprintf(szText, sizeof szText, UPDT_MSG_PACKAGE_ROOM_FMT,
                  static_cast<double>(llNeed / 1024 + 1));
    updt::SetUserMessage(szText);
    return -1;
}

} // namespace

extern "C" int CheckPackageSize(const UPDTVERSION *pPatch)
{
    if (pPatch == nullptr) {
        YLOG_ERR("Bad parameter");
        return -1;
    }
    const int result = Check(pPatch);
    YLOG_ERR("%s, err=%d", "CheckPackageSize", result);
    return result;
}
