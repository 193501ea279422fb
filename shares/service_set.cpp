/*
 * Puts a service's data on a volume and points its link there. Set reads the service's record, and
 * PlacementOf works out the path and whether something has to be made at it. Then the order
 * matters: the folder or share is made, data is moved from the old volume, and the link is set
 * last, so an earlier failure returns before the link is touched.
 */
#include "zelk_service.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "core/internal/error_keep.h"
#include "core/internal/log.h"
#include "shares/internal/service_place.h"
#include "zelk_share.h"

namespace {

namespace svc = zelk::share::service;

struct ShareFreeOnExit {
    void operator()(PZELKSHARE p) const { ZELKShareFree(p); }
};

// Where the service's data lives on the volume, and whether its folder or
// share has to be made there.
struct Placement {
    std::string path;
    bool make = false;
};

// For a service named "abc" the hidden kind is placed as "@abc" on the volume itself and the
// database kind as "abc" below "@database". Returns false for an unknown kind or a path that
// CheckDataPath refuses.
bool PlacementOf(const ZELKSERVICEINFO &info, const std::string &volume, Placement &out)
{
    switch (info.folderKind) {
    case ZELK_SERVICE_FOLDER_HIDDEN:
        out.path = svc::JoinPath(volume, "", std::string("@") + info.szName);
        break;
    case ZELK_SERVICE_FOLDER_DATABASE:
        out.path = svc::JoinPath(volume, "@database", info.szName);
        break;
    case ZELK_SERVICE_FOLDER_SHARE: {
        PZELKSHARE raw = nullptr;
        int got = -1;
        {
            ylib::ErrorStateKeeper keep; // no share yet is the usual case
            got = ZELKShareGet(info.szName, &raw);
        }
        std::unique_ptr<ZELKSHARE, ShareFreeOnExit> share(raw);
        // An existing share keeps its name as it was spelled.
        out.path = svc::JoinPath(volume, "", got == 0 ? share->szName : info.szName);
        // Any failed lookup counts as "no share yet", not only a share that was not found.
        out.make = got != 0;
        return svc::CheckDataPath(out.path);
    }
    default:
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        YLOG_ERR("Error share type for service = %d", info.id);
        return false;
    }
    if (!svc::CheckDataPath(out.path))
        return false;
    int state = 0;
    {
        ylib::ErrorStateKeeper keep;
        state = ZELKShareCheckFolderState(out.path.c_str());
    }
    out.make = state != 1;
    return true;
}

int Set(int id, const std::string &volume)
{
    ZELKSERVICEINFO info;
    std::memset(&info, 0, sizeof info);
    if (ZELKServiceSettingGet(id, &info) < 0) {
        YLOG_ERR("[%X] Failed to Get info of service id = %d: VolPath = %s", YLIBCErrorGetCode(),
                 id, volume.c_str());
        return -1;
    }
    // A service linked on "/volume1" and set to "/volume1" is sameVolume; set to "/volume2" it is
    // a move. Without a link both are false, so no data is moved but the link is still set.
    const bool sameVolume = info.linked != 0 && volume == info.szVolume;
    const bool move = info.linked != 0 && !sameVolume;
    Placement place;
    if (!PlacementOf(info, volume, place))
        return -1;
    // This also runs on the same volume, so a folder that has gone missing is made again.
    if (place.make && ZELKServiceVolumeSet(&info, place.path.c_str()) != 0) {
        YLOG_ERR("[%X] Failed to ZELKServiceVolumeSet : VolPath = %s , szVol=%s",
                 YLIBCErrorGetCode(), place.path.c_str(), info.szName);
        return -1;
    }
    if (move && ZELKServiceVolumeChange(&info, volume.c_str()) != 0)
        return -1;
    // An unlinked service may still record an old volume. If its folder is gone there and is a
    // directory on the new one, FinishCutMove runs RemoveLeftAsides for the old path.
    if (!info.linked && !svc::FinishCutMove(info, volume))
        return -1;
    if (!sameVolume && ZELKServiceLinkSet(id, place.path.c_str()) != 0) {
        YLOG_ERR("[%X] Failed to Set link for sharename = %s", YLIBCErrorGetCode(), info.szName);
        return -1;
    }
    return 0;
}

}  // namespace

int ZELKServiceSet(int id, const char *szVolPath)
{
    YLIB_CHECK_ARG(((void *)0) != szVolPath, -1);
    YLIB_CHECK_ARG(0 != *szVolPath, -1);
    try {
        return Set(id, szVolPath);
    } catch (const std::bad_alloc &) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
}
