#include "zelk_service.h"

#include <memory>
#include <new>
#include <string>

#include "core/internal/log.h"
#include "core/internal/tree_remove.h"
#include "shares/internal/service_place.h"
#include "ylib_mresult.h"
#include "zelk_share.h"

namespace {

struct MResultFree {
    void operator()(PYLIBMRESULT p) const { YLIBCMResultFree(p); }
};
struct RemovedShareFree {
    void operator()(PZELKSHARE p) const { ZELKShareFree(p); }
};

int RemoveDefaultShare(const ZELKSERVICEINFO &info)
{
    std::unique_ptr<YLIBMRESULT, MResultFree> result(YLIBCMResultAlloc());
    if (!result)
        return -1;
    PZELKSHARE raw = nullptr;
    const int got = ZELKShareGet(info.szName, &raw);
    std::unique_ptr<ZELKSHARE, RemovedShareFree> share(raw);
    if (got != 0) {
        YLOG_ERR("[%X]ZELKShareGetCaseLess , ShareName=%s", YLIBCErrorGetCode(), info.szName);
        YLIB_SET_ERR(ZELK_ERR_SHARE_NOT_FOUND);
        return -1;
    }
    // The record may be moved when the deletion sizes it: it is owned again
    // whatever the deletion answers.
    const char *names[] = {share->szName};
    PYLIBMRESULT items = result.release();
    const int deleted = ZELKShareDelete(names, 1, 1, &items);
    result.reset(items);
    if (deleted != 0) {
        YLOG_ERR("[%X] Failed to remove share %s", YLIBCErrorGetCode(), share->szName);
        return -1;
    }
    ZELKServiceFileServicesReload();
    return 0;
}

int RemoveDataFolder(const ZELKSERVICEINFO &info)
{
    const std::string value(info.szLinkValue);
    if (value.empty())
        return 0;
    // A relative or missing target leaves nothing to remove.
    if (value[0] != '/' || ZELKShareCheckFolderState(value.c_str()) != 1)
        return 0;
    // The link's value reaches "rm -Rf": only a normalised path below a
    // volume is removed, never what "/volume1/../etc" names.
    if (!zelk::share::service::CheckDataPath(value))
        return -1;
    if (!ylib::tree::RemoveTree(value.c_str())) {
        YLIB_SET_ERR(ZELK_ERR_SHARE_CLEAN);
        YLOG_ERR("Failed to rmdir : %s", value.c_str());
        return -1;
    }
    return 0;
}

}  // namespace

int ZELKServiceShareRemove(const ZELKSERVICEINFO *psInfo)
{
    if (psInfo == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    try {
        return psInfo->folderKind == ZELK_SERVICE_FOLDER_SHARE ? RemoveDefaultShare(*psInfo)
                                                               : RemoveDataFolder(*psInfo);
    } catch (const std::bad_alloc &) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
}
