/*
 * Sizes the fixed look-up buffer, sorts failed look-ups into missing users and real errors, and
 * derives password limits from the shadow entry.
 */
#include "accounts/internal/nss_fields.h"

#include <ctime>

#include "core/internal/log.h"

#include "zelk_user.h"

namespace zelk::user {

bool FixedNssBuffer(std::vector<char> &buf)
{
    try {
        buf.resize(4096);
    } catch (...) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return false;
    }
    return true;
}

int NssMiss(int err, const std::string &what)
{
    if (NotFoundError(err))
        return 0;
    // The log's %m prints errno, so the code passed in is put there first.
    errno = err;
    YLOG_ERR("%s failed. %m", what.c_str());
    YLIB_SET_ERR(ZELK_ERR_NSS);
    return -1;
}

void DeriveShadowValues(const char *szName, int *pblCannotChg, long *pExpire)
{
    if (pblCannotChg != nullptr)
        *pblCannotChg = 0;
    if (pExpire != nullptr)
        *pExpire = 100000;
    long last = 0;
    long min = 0;
    long expire = 0;
    if (ZELKUserInfoGetspnam(szName, nullptr, 0, &last, &min, nullptr, nullptr, nullptr,
                             &expire) != 1)
        return;
    const long today = static_cast<long>(time(nullptr) / 86400);
    // Both sides count days since 1970: with a last change on day 20000 and a minimum of 7, day
    // 20003 gives 1 and day 20007 gives 0.
    if (pblCannotChg != nullptr)
        *pblCannotChg = today - last < min ? 1 : 0;
    if (pExpire != nullptr)
        *pExpire = expire;
}

}  // namespace zelk::user
