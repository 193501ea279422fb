/*
 * Reads the "unique" value from a configuration file and extracts the platform name from it. A
 * missing or empty value, or one with fewer than two underscores, gives -1 and leaves the output
 * buffer untouched.
 */
#include "ylib_volume.h"

#include <cstdio>
#include <cstring>

#include "core/internal/log.h"
#include "ylib_file.h"

extern "C" int ZELKSystemPlatformGet(const char *szConfFile, char *szPlatform, int cbPlatform)
{
    if (!szConfFile || !szPlatform || cbPlatform <= 0)
        return -1;
    char unique[64] = {0};
    if (YLIBCFileGetKeyValue(szConfFile, "unique", unique, sizeof unique, 0) <= 0) {
        YLOG_ERR("failed to get unique from %s errno=[0x%04X %s:%d]", szConfFile,
                 YLIBCErrorGetCode(), YLIBCErrorGetFile() ? YLIBCErrorGetFile() : "",
                 YLIBCErrorGetLine());
        return -1;
    }
    // maker_platform_model: the platform lies between the first two "_".
    const char *first = strchr(unique, '_');
    const char *second = first ? strchr(first + 1, '_') : nullptr;
    if (!second) {
        YLOG_ERR("failed to parse platform from unique: [%s]", unique);
        return -1;
    }
    // The precision is the distance between the underscores less one: in "a_ppc_b" they stand at 1
    // and 5, so 3 characters are copied. snprintf cuts a longer name to cbPlatform - 1 characters
    // and terminates it.
    snprintf(szPlatform, static_cast<size_t>(cbPlatform), "%.*s",
             static_cast<int>(second - first - 1), first + 1);
    return 0;
}
