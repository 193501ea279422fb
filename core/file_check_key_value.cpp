/*
 * Compares a key's value in a file with an expected text, ignoring case, and answers 0 on any read
 * failure.
 */
#include <strings.h>

#include "core/internal/log.h"
#include "ylib_file.h"

extern "C" int YLIBCFileCheckKeyValue(const char *szFile, const char *szKey,
                                      const char *szExpected, int iDefault)
{
    if (szFile == nullptr || szKey == nullptr || szExpected == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return 0;
    }
    char szValue[512] = {};
    // A value over 511 characters does not fit and counts as a failure.
    const int rc = YLIBCFileGetKeyValue(szFile, szKey, szValue, sizeof szValue, 0);
    if (rc < 0) {
        YLOG_DEBUG("YLIBCFileGetKeyValue(%s) failed [0x%04X %s:%d]", szKey, YLIBCErrorGetCode(),
                   YLIBCErrorGetFile(), YLIBCErrorGetLine());
        return 0;
    }
    // Zero means the key is absent; an empty value returns 1 and is compared.
    if (rc == 0)
        return iDefault;
    return strcasecmp(szValue, szExpected) == 0 ? 1 : 0;
}
