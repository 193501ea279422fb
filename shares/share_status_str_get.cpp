/*
 * Turns share flags into one status word and copies it to the caller's buffer.
 */
#include <cstring>

#include "core/internal/log.h"
#include "shares/internal/share_text.h"
#include "zelk_share.h"

int ShareStatusStrGet(ZELKSHARE_FLAGS flags, char *szStatus, int cbStatus)
{
    if (szStatus == nullptr || cbStatus <= 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const char *word;
    // The order decides: the mounted bit is looked at only for flags that are not normal, and
    // "encrypt" needs every bit of the locked value set.
    if (BlShareStatusNormal(flags))
        word = "normal";
    else if ((flags & ZELKSHARE_FLAG_ENC_MOUNTED) == 0)
        word = "other";
    else if ((flags & ZELKSHARE_FLAG_ENC_LOCKED) == ZELKSHARE_FLAG_ENC_LOCKED)
        word = "encrypt";
    else
        word = "decrypt";
    return zelk::share_text::PutSpan(word, std::strlen(word), szStatus, cbStatus) ? 0 : -1;
}
