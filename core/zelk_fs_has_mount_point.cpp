/*
 * Tells whether a mount point is the given path itself or lies beneath it, by collecting the
 * mounted directories through ZELKFSPathEnum and comparing them as text.
 */
#include "ylib_fs.h"

#include <cstring>
#include <memory>

#include "core/internal/log.h"

extern "C" int ZELKFSHasMountPoint(const char *szPath)
{
    if (!szPath) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    std::unique_ptr<YLIBSZLIST, void (*)(YLIBSZLIST *)> list(YLIBCSzListAlloc(1024),
                                                            YLIBCSzListFree);
    if (!list) {
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
        return -1;
    }
    // The enumeration takes the list's address and can change the pointer, so ownership is given
    // up for the call and taken back before its result is tested.
    YLIBSZLIST *psl = list.release();
    int rc = ZELKFSPathEnum(nullptr, &psl);
    list.reset(psl);
    if (rc != 0) {
        YLIB_SET_ERR(YLIB_ERR_MOUNT_ENUM);
        return -1;
    }
    size_t n = strlen(szPath);
    if (n > 0 && szPath[n - 1] == '/')
        --n;
    for (int i = 0; i < psl->nItem; ++i) {
        const char *mp = YLIBCSzListGet(psl, i);
        if (mp && strncmp(mp, szPath, n) == 0 && (mp[n] == '\0' || mp[n] == '/'))
            return 1;
    }
    return 0;
}
