/*
 * Turns a Unix group entry into a "name:x:gid:members" line, keeping just the members that
 * ZELKUserGetValidUserList accepts. The line goes into a buffer that the caller owns and can pass
 * in again, and that grows when needed.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/internal/log.h"
#include "ylib_string.h"
#include "zelk_group.h"
#include "zelk_user.h"

extern "C" int ZELKGroupDBPackFromUnix(struct group *pEntry, char **pszBuf, size_t *pcbBuf)
{
    // A buffer with a size of 0 is refused because its real size is unknown.
    if (pEntry == nullptr || pszBuf == nullptr || pcbBuf == nullptr ||
        (*pszBuf != nullptr && *pcbBuf == 0)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (pEntry->gr_name == nullptr || pEntry->gr_name[0] == '\0') {
        YLIB_SET_ERR(ZELK_ERR_GROUP_BAD_NAME);
        return -1;
    }
    // The caller's entry is changed: gr_passwd points to this static array after the return, so it
    // must not be freed.
    static char password[] = "x";
    pEntry->gr_passwd = password;
    static char *noMembers[] = {nullptr};
    char **members = pEntry->gr_mem != nullptr ? pEntry->gr_mem : noMembers;
    char *valid = nullptr;
    size_t cbValid = 0;
    if (ZELKUserGetValidUserList(members, &valid, &cbValid) != 0) {
        YLOG_ERR("ZELKUserGetValidUserList() failed! zelkerr=0x%04X", YLIBCErrorGetCode());
        std::free(valid);
        return -1;
    }
    // The gid is written as a signed number: 4294967295 becomes -1, as in the ":x:-1:" of domain
    // groups.
    std::string line = std::string(pEntry->gr_name) + ":" + pEntry->gr_passwd + ":" +
                       std::to_string(static_cast<int32_t>(pEntry->gr_gid)) + ":" +
                       (valid != nullptr ? valid : "");
    std::free(valid);
    void *buf = *pszBuf;
    size_t cb = *pcbBuf;
    // The pointer and size go back to the caller on failure too, since the call may have changed
    // them.
    if (YLIBCCheckAndRealloc(&buf, &cb, line.size() + 1) != 0) {
        YLOG_ERR("YLIBCCheckAndRealloc() failed! zelkerr=0x%04X", YLIBCErrorGetCode());
        *pszBuf = static_cast<char *>(buf);
        *pcbBuf = cb;
        return -1;
    }
    std::memcpy(buf, line.c_str(), line.size() + 1);
    *pszBuf = static_cast<char *>(buf);
    *pcbBuf = cb;
    // The terminator is counted: "staff:x:1000:ann" gives 17.
    return static_cast<int>(line.size() + 1);
}
