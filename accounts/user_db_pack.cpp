/*
 * Formats a user as one passwd line in the caller's buffer, measuring the text first and growing
 * the buffer before writing. The result counts the ending zero.
 */
#include <cstdio>
#include <cstring>

#include "core/internal/log.h"
#include "ylib_string.h"
#include "zelk_user.h"

extern "C" int ZELKUserDBPack(const ZELKUSER *pUser, char **pszBuf, size_t *pcbBuf)
{
    // A null buffer asks for a new one whatever its size says; a buffer given with size 0 is
    // refused.
    if (pUser == nullptr || pszBuf == nullptr || pcbBuf == nullptr ||
        (*pszBuf != nullptr && *pcbBuf == 0)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (pUser->szName == nullptr || *pUser->szName == '\0') {
        YLIB_SET_ERR(ZELK_ERR_BAD_NAME);
        return -1;
    }
    char ids[32];
    // The ids are printed as signed numbers, so 4294967295 comes out as -1.
    std::snprintf(ids, sizeof ids, "%d:%d", static_cast<int>(pUser->uid),
                  static_cast<int>(pUser->gid));
    auto text = [](const char *s) { return s == nullptr ? "" : s; };
    // Name "bob", uid 1026, gid 100 and null texts make "bob:x:1026:100:::", 17 characters, so the
    // call returns 18.
    const int len = std::snprintf(nullptr, 0, "%s:x:%s:%s:%s:%s", pUser->szName, ids,
                                  text(pUser->szFullName), text(pUser->szHomeDir),
                                  text(pUser->szShell));
    if (len < 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    void *buf = *pszBuf;
    if (YLIBCCheckAndRealloc(&buf, pcbBuf, static_cast<size_t>(len) + 1) != 0) {
        *pszBuf = nullptr;
        YLOG_ERR("YLIBCCheckAndRealloc() failed! zelkerr=0x%04X", YLIBCErrorGetCode());
        return -1;
    }
    *pszBuf = static_cast<char *>(buf);
    std::snprintf(*pszBuf, static_cast<size_t>(len) + 1, "%s:x:%s:%s:%s:%s", pUser->szName, ids,
                  text(pUser->szFullName), text(pUser->szHomeDir), text(pUser->szShell));
    return len + 1;
}
