/*
 * Looks for an MD5-crypt hash anywhere in the text and answers 1 or 0.
 */
#include <cstring>

#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" int BlZELKUserIsPasswdMD5Encrypt(const char *szText)
{
    if (szText == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return 0;
    }
    const char *at = std::strstr(szText, "$1$");
    // "$1$", eight salt characters and "$" make 12, so at least one hash character must follow.
    return at != nullptr && std::strlen(at) > 12 ? 1 : 0;
}
