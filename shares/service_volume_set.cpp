/*
 * Makes the place where a service keeps its data: a registered shared folder for the share kind, a
 * plain directory for the hidden and database kinds. ZELKServiceVolumeSet checks the kind and the
 * path, then hands over to one of two helpers.
 */
#include "zelk_service.h"

#include <new>
#include <string>

#include "core/internal/log.h"
#include "shares/internal/service_place.h"
#include "ylib_fs.h"
#include "zelk_share.h"

namespace {

// The default shared folder of a service: administrators write, the group
// "users" reads and writes; surveillance recordings are only read.
int MakeDefaultShare(const ZELKSERVICEINFO &info, const std::string &path)
{
    const bool surveillance = info.id == ZELK_SERVICE_ID_SURVEILLANCE;
    // The record below only borrows these buffers, so the strings must outlive the ZELKShareSet
    // call and must not be changed once their pointers are taken. An empty list is passed as "",
    // not as null.
    std::string name(info.szName), comment("System default shared folder"), where(path),
        deny, write(surveillance ? "" : "admin"), read(surveillance ? "admin" : "");
    ZELKSHARE share{};
    share.szName = name.data();
    share.szComment = comment.data();
    share.szPath = where.data();
    share.szDenyList = deny.data();
    share.szWriteList = write.data();
    share.szReadList = read.data();
    share.fType = surveillance ? ZELKSHARE_FTYPE_RO : ZELKSHARE_FTYPE_RW;
    share.browseable = 1;
    share.ftpDisable = 0;
    share.flags = ShareKindFlagsGet(info.szName);
    // A share that already exists counts as success, and the file services are still reloaded.
    if (ZELKShareSet(nullptr, &share, nullptr) != 0 &&
        YLIBCErrorGetCode() != ZELK_ERR_SHARE_EXISTS) {
        YLOG_ERR("[%X] failed to Set share", YLIBCErrorGetCode());
        return -1;
    }
    (void)ZELKServiceFileServicesReload();
    // The reload's result does not change the answer, as the share is already set by then.
    return 0;
}

int MakeDataFolder(const std::string &path)
{
    const char *end = nullptr;
    if (ZELKFSMkdirP(path.c_str(), &end, 0, ZELK_SERVICE_DATA_UID, ZELK_SERVICE_DATA_GID,
                     ZELK_SERVICE_DATA_MODE) != 0) {
        YLOG_ERR("Failed to prepare path [%s] [0x%04X %s:%d]", path.c_str(), YLIBCErrorGetCode(),
                 YLIBCErrorGetFile(), YLIBCErrorGetLine());
        return -1;
    }
    return 0;
}

}  // namespace

int ZELKServiceVolumeSet(const ZELKSERVICEINFO *psInfo, const char *szSharePath)
{
    YLIB_CHECK_ARG(((void *)0) != psInfo, -1);
    YLIB_CHECK_ARG(((void *)0) != szSharePath, -1);
    YLIB_CHECK_ARG(0 != *szSharePath, -1);
    // The range test relies on the share kind's value lying between the hidden and database ones;
    // a new kind outside that range is refused here.
    if (psInfo->folderKind < ZELK_SERVICE_FOLDER_HIDDEN ||
        psInfo->folderKind > ZELK_SERVICE_FOLDER_DATABASE) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    try {
        const std::string path(szSharePath);
        // Checked before either helper runs, so a refused path creates nothing.
        if (!zelk::share::service::CheckDataPath(path))
            return -1;
        return psInfo->folderKind == ZELK_SERVICE_FOLDER_SHARE ? MakeDefaultShare(*psInfo, path)
                                                               : MakeDataFolder(path);
    } catch (const std::bad_alloc &) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
}
