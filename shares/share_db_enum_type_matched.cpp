#include "core/internal/log.h"
#include "shares/share_db.h"
#include "zelk_share.h"

extern "C" int ZELKShareDBEnumTypeMatched(const ZELKSHARE *pShare, unsigned int kindMask)
{
    using namespace zelk::share;
    if (pShare == nullptr || kindMask == 0 || kindMask > ZELK_SHARE_KIND_ALL) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // The record at hand is the one stored under its name, so its own path
    // answers what a read by name would.
    const bool usb = OnUsbVolume(pShare->szPath);
    const bool sata = OnSataVolume(pShare->szPath);
    const uint32_t enc = pShare->flags & ZELKSHARE_FLAG_ENC_MASK;
    const bool matched =
        ((kindMask & ZELK_SHARE_KIND_LOCAL) && !usb && !sata &&
         (pShare->flags & ZELKSHARE_FLAG_ENC_MOUNTED) == 0) ||
        ((kindMask & ZELK_SHARE_KIND_USB) && usb) || ((kindMask & ZELK_SHARE_KIND_SATA) && sata) ||
        ((kindMask & ZELK_SHARE_KIND_ENC_LOCKED) && enc == ZELKSHARE_FLAG_ENC_LOCKED) ||
        ((kindMask & ZELK_SHARE_KIND_ENC_MOUNTED) && enc == ZELKSHARE_FLAG_ENC_MOUNTED);
    return matched ? 0 : -1;
}
