/*
 * Looks up a share and reports whether ZELKSHARE_FLAG_ENC_MOUNTED is set in its flags, with -1
 * when the lookup fails.
 */
#include "services/internal/bkp_work.h"

int checkIsEncryptShare(const char *szShare)
{
    PZELKSHARE share = nullptr;
    if (ZELKShareGet(szShare, &share) != 0) {
        BKP_LOG("ZELKShareGet[%s] Failed\n", szShare == nullptr ? "" : szShare);
        return -1;
    }
    // States 2 (unlocked) and 3 (locked) both have bit 1.
    const int encrypted = (share->flags & ZELKSHARE_FLAG_ENC_MOUNTED) != 0 ? 1 : 0;
    ZELKShareFree(share);
    return encrypted;
}
