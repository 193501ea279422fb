/*
 * Copies one account's shadow entry, the password hash and its ageing numbers, to the outputs the
 * caller supplies, and returns 1.
 */
#include <cerrno>
#include <shadow.h>
#include <string>
#include <vector>

#include "accounts/internal/nss_fields.h"
#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" int ZELKUserInfoGetspnam(const char *szName, char *szHash, int cbHash,
                                    long *pLastChange, long *pMin, long *pMax, long *pWarn,
                                    long *pInactive, long *pExpire)
{
    YLIB_CHECK_ARG(((void *)0) != szName, -1);
    std::vector<char> buf;
    if (!zelk::user::FixedNssBuffer(buf))
        return -1;
    // sp.sp_pwdp will point into buf, so the hash has to be copied out before this function
    // returns.
    struct spwd sp {};
    struct spwd *found = nullptr;
    const int err = getspnam_r(szName, &sp, buf.data(), buf.size(), &found);
    // found decides, since a missing name may leave err at 0; err only gives NssMiss the cause.
    if (found == nullptr)
        return zelk::user::NssMiss(err, std::string("getspnam_r [") + szName + "]");
    zelk::user::CopyField(szHash, cbHash, sp.sp_pwdp);
    // The ageing values go out unconverted, and a null pointer skips one.
    if (pLastChange != nullptr)
        *pLastChange = sp.sp_lstchg;
    if (pMin != nullptr)
        *pMin = sp.sp_min;
    if (pMax != nullptr)
        *pMax = sp.sp_max;
    if (pWarn != nullptr)
        *pWarn = sp.sp_warn;
    if (pInactive != nullptr)
        *pInactive = sp.sp_inact;
    if (pExpire != nullptr)
        *pExpire = sp.sp_expire;
    return 1;
}
