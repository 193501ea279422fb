/*
 * Decides whether the media under a path belongs in the index. Recycle bins are refused first,
 * homes paths follow the personal photo and music settings, and the rest follow their share's
 * media index flag.
 */
#include "shares/internal/index_support.h"
#include "shares/share_db.h"
#include "zelk_index.h"
#include "zelk_share.h"

extern "C" int BlZELKIndexMediaIndexable(const char *szPath, int *pblRecycle)
{
    using zelk::index::PackageSwitchOn;
    // Cleared up front, so a 1 here tells the caller that the refusal came from a recycle bin.
    if (pblRecycle != nullptr)
        *pblRecycle = 0;
    if (szPath == nullptr)
        return 0;
    if (ZELKShareIsShareRecycle(szPath) == 1) {
        if (pblRecycle != nullptr)
            *pblRecycle = 1;
        return 0;
    }
    if (BlZELKIndexIsHomesPath(szPath) == 1) {
        // Personal photo folders need the appliance's support and the photo
        // package's setting; personal music folders the audio package's.
        const bool photo = zelk::index::SwitchOn(zelk::index::Switch::PhotoPersonal) &&
                           PackageSwitchOn(ZELK_INDEX_PHOTO_SETTINGS, "runpersonalphotodeck");
        // A path that is not in the photo folder still gets the music test below.
        if (photo && BlZELKIndexIsPersonalFolder(szPath, "photo", nullptr, 0) == 1)
            return 1;
        const bool music = PackageSwitchOn(ZELK_INDEX_AUDIO_SETTINGS, "enable_personal_library");
        return music && BlZELKIndexIsPersonalFolder(szPath, "music", nullptr, 0) == 1 ? 1 : 0;
    }
    PZELKSHARE share = nullptr;
    const int found = ZELKShareGetByAttrStr(szPath, ZELK_SHARE_ATTR_PATH, &share);
    const zelk::share::ShareBlock owner(share);
    // The flags are read only after the lookup succeeded.
    return found == 0 && (share->flags & ZELKSHARE_FLAG_MEDIAINDEX) != 0 ? 1 : 0;
}
