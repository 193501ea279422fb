/*
 * Reads the code page setting for the given kind from the info file and turns it into an index. A
 * value that cannot be read or parsed gives -1, and *pIndex is then left untouched.
 */
#include "core/internal/log.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "ylib_unicode.h"

extern "C" int YLIBCINFOGetCodePage(int kind, int *pIndex)
{
    if (pIndex == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Any kind other than media falls back to the plain key.
    const char *key = kind == YLIB_CP_KIND_MEDIA ? "codepage_mediaservice" : "codepage";
    // Language codes are short: 7 characters at most.
    char szCode[8] = {};
    if (YLIBCFileGetKeyValue(YLIB_INFO_CONF, key, szCode, sizeof szCode, 0) <= 0)
        return -1;
    const int idx = YLIBCUnicodeCodepageValueParse(kind, szCode);
    if (idx < 0)
        return -1;
    *pIndex = idx;
    return 0;
}
