/*
 * Turns the two Samba settings into one share access type, comparing the texts exactly.
 */
#include <cstring>

#include "core/internal/log.h"
#include "zelk_share.h"

int ShareFTypeGetFromConf(const char *szGuestOk, const char *szWriteable)
{
    if (szGuestOk == nullptr || szWriteable == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const bool guest = std::strcmp(szGuestOk, "yes") == 0;
    const bool noGuest = std::strcmp(szGuestOk, "no") == 0;
    const bool write = std::strcmp(szWriteable, "yes") == 0;
    const bool noWrite = std::strcmp(szWriteable, "no") == 0;
    if (guest && write)
        return ZELKSHARE_FTYPE_RW;
    if (guest && noWrite)
        return ZELKSHARE_FTYPE_RO;
    if (noGuest && noWrite)
        return ZELKSHARE_FTYPE_NONE;
    // Reached by guest "no" with writeable "yes", which has no type here, and by other spellings
    // such as "Yes".
    YLIB_SET_ERR(YLIB_ERR_GENERIC);
    return -1;
}
