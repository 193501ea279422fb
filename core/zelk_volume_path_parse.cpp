/*
 * Splits a volume path into its type and number. The first prefix in kPrefixes that matches
 * decides the outcome, with no later row tried after it. The result is 1 when parsed, 0 for an
 * unsupported path and -1 for a null argument; pInfo is written only on success.
 */
#include "ylib_volume.h"

#include <cctype>
#include <climits>
#include <cstring>

#include "core/internal/log.h"

namespace {

struct Prefix {
    const char *text;
    int type;
    bool checked; // the number must run to the end or to a "/"
};

// Longer prefixes first: "/volume" is a leading part of the others.
const Prefix kPrefixes[] = {
    {"/volumeX", ZELK_VOLUME_EXTERNAL, true},
    {"/volumeUSB", ZELK_VOLUME_USB, false},
    {"/volumeSATA", ZELK_VOLUME_SATA, false},
    {"/volume", ZELK_VOLUME_INTERNAL, true},
};

// Returns 0 so that callers can tell an unsupported path from a bad argument.
int NotSupported(const char *szPath)
{
    syslog(LOG_DEBUG, "%s:%d NOT supported volume path: %s", __FILE_NAME__, __LINE__, szPath);
    return 0;
}

} // namespace

extern "C" int ZELKVolumePathParse(const char *szPath, VOLUME_PATH_INFO *pInfo)
{
    if (!szPath || !pInfo) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    for (const Prefix &p : kPrefixes) {
        const size_t len = strlen(p.text);
        if (strncmp(szPath, p.text, len) != 0)
            continue;
        const char *rest = szPath + len;
        long long number = 0;
        const char *q = rest;
        for (; isdigit(static_cast<unsigned char>(*q)); ++q) {
            number = number * 10 + (*q - '0');
            // Testing after every digit stops the loop long before the long long could overflow,
            // and makes the later cast to int lossless.
            if (number > INT_MAX)
                return NotSupported(szPath);
        }
        // "/volume1/x" passes with number 1, while "/volume1a" is refused. Rows with checked false
        // ignore whatever follows the digits.
        if (p.checked && *q != '\0' && *q != '/')
            return NotSupported(szPath);
        // Digits are not required: a bare "/volume" yields number 0.
        pInfo->number = static_cast<int>(number);
        pInfo->type = p.type;
        return 1;
    }
    return NotSupported(szPath);
}
