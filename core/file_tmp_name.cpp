/*
 * Builds a name from a prefix, the process id and a counter that makes successive names differ. No
 * file is created, so the name is not reserved.
 */
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "core/internal/log.h"
#include "ylib_file.h"

namespace {

// Advances on every call, also when the name does not fit.
int gTmpNameCounter = 0;

}  // namespace

extern "C" int YLIBCFileTmpName(const char *szPrefix, char *szBuf, int cbBuf)
{
    if (szPrefix == nullptr || szBuf == nullptr || cbBuf < 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    std::memset(szBuf, 0, static_cast<std::size_t>(cbBuf));
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "%d-%d", static_cast<int>(getpid()), gTmpNameCounter++);
    // The 1 is for the NUL: prefix "/tmp/a" and suffix "12-0" need 6 + 4 + 1 = 11 bytes. A cbBuf
    // of 11 fits; with 10 the call fails and the buffer stays zeroed.
    const std::size_t need = std::strlen(szPrefix) + std::strlen(suffix) + 1;
    if (need > static_cast<std::size_t>(cbBuf)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const std::size_t prefixLen = std::strlen(szPrefix);
    std::memcpy(szBuf, szPrefix, prefixLen);
    std::memcpy(szBuf + prefixLen, suffix, std::strlen(suffix) + 1);
    return 0;
}
