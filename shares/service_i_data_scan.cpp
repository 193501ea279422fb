/*
 * Walks the volume list for the first volume that already holds the given folder and copies its
 * mount path to the caller. The answer is 1 when one is found, 0 when none has it, and -1 for bad
 * input, lack of memory or a failed copy.
 */
#include "zelk_service.h"

#include <new>
#include <string>

#include "core/internal/error_keep.h"
#include "core/internal/log.h"
#include "shares/internal/service_place.h"
#include "zelk_share.h"

int ZELKServiceIDataScan(const struct _ZELKVOLINFOLIST *pList, const char *szFolder,
                         char *szVolume, int cbVolume, int volumeKinds, int fsExclusion)
{
    namespace svc = zelk::share::service;
    if (szFolder == nullptr || szFolder[0] == '\0' || szVolume == nullptr || cbVolume <= 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    try {
        const svc::VolumeRule rule{volumeKinds, fsExclusion};
        const svc::VolumeList volumes(pList, volumeKinds);
        for (const ZELKVOLINFOLIST *vol = volumes.head(); vol != nullptr; vol = vol->pNext) {
            if (!svc::Takes(rule, *vol))
                continue;
            const std::string path = svc::JoinPath(vol->szMountPath, "", szFolder);
            int state = 0;
            {
                ylib::ErrorStateKeeper keep; // a volume that cannot be looked at holds nothing
                state = ZELKShareCheckFolderState(path.c_str());
            }
            // List order decides between two volumes that both hold the folder. A failed copy ends
            // the scan with -1 instead of trying the next volume.
            if (state == 1)
                return svc::CopyOut(vol->szMountPath, szVolume, cbVolume) ? 1 : -1;
        }
        return 0;
    } catch (const std::bad_alloc &) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
}
