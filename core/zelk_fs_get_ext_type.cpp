/*
 * Looks up the device behind a volume path and has ZELKFSGetExtTypeByDev read the type from its
 * super block.
 */
#include "ylib_fs.h"

#include "core/internal/log.h"

extern "C" int ZELKFSGetExtType(const char *szVolumePath)
{
    if (!szVolumePath) {
        YLOG_ERR("bad parameter");
        return -1;
    }
    char dev[64];
    if (ZELKFSVolPathToDevPath(szVolumePath, dev, sizeof dev) != 0)
        return -1;
    return ZELKFSGetExtTypeByDev(dev);
}
