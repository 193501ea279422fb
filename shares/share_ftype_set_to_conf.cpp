/*
 * Writes an access type as the two yes/no texts of the Samba settings; on failure neither buffer
 * is touched.
 */
#include <cstring>

#include "core/internal/log.h"
#include "zelk_share.h"

int ShareFTypeSetToConf(int fType, char *szGuestOk, char *szWriteable, int cbGuestOk, int cbWriteable)
{
    // Four bytes hold "yes" and its terminator.
    if (fType <= 0 || szGuestOk == nullptr || szWriteable == nullptr || cbGuestOk < 4 || cbWriteable < 4) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const char *guestOk;
    const char *writeable;
    // No access wins over read/write, read/write over read-only.
    if (fType & ZELKSHARE_FTYPE_NONE) {
        guestOk = "no";
        writeable = "no";
    } else if (fType & ZELKSHARE_FTYPE_RW) {
        guestOk = "yes";
        writeable = "yes";
    } else if (fType & ZELKSHARE_FTYPE_RO) {
        guestOk = "yes";
        writeable = "no";
    } else {
        YLIB_SET_ERR(ZELK_ERR_SHARE_BAD_FTYPE);
        return -1;
    }
    std::strcpy(szGuestOk, guestOk);   // at most "yes": the sizes are checked above
    std::strcpy(szWriteable, writeable);
    return 0;
}
