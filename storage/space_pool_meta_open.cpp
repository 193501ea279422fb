/*
 * Opens a group's metadata store and hands back its descriptor, header and table of operations.
 * The header is read and its magic and version are checked before *pOps is filled, so the
 * operations are given out only for a format they match. Once the parameters have passed, every
 * failure leaves fd at -1 and *pOps untouched.
 */
#include "zelk_pool_meta.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>

#include "core/internal/log.h"

namespace {

// The order must follow the members of POOL_META_OPS. Add and set share one signature, as do the
// two lookups, so a swap within either pair would still compile.
constexpr POOL_META_OPS kPoolMetaOpsV1 = {
    SpacePoolMetaAdd, SpacePoolMetaValueGet, SpacePoolMetaKeyGet,
    SpacePoolMetaSet, SpacePoolMetaRemove,   SpacePoolMetaAll,
};

} // namespace

extern "C" int ZELKSpacePoolMetaOpen(const char *szVGPath, int flags, POOL_META *pMeta,
                                     POOL_META_OPS *pOps)
{
    if (szVGPath == nullptr || pMeta == nullptr || pOps == nullptr ||
        (flags != ZELK_POOL_META_READ && flags != ZELK_POOL_META_READ_WRITE)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Set before anything can fail, so that SpacePoolMetaClose on a store that did not open has no
    // descriptor to close.
    pMeta->fd = -1;
    const int n = std::snprintf(pMeta->szPath, sizeof pMeta->szPath, "%s/%s", szVGPath,
                                ZELK_POOL_META_FILE);
    // snprintf returns the length the whole path needs without its terminator, so a result equal
    // to the buffer size already means a cut path.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof pMeta->szPath) {
        YLOG_ERR("Too long group path: %s", szVGPath);
        pMeta->szPath[0] = '\0';
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // The device node is a link to the mapper device: it is followed. The
    // open never creates it.
    pMeta->fd = ::open(pMeta->szPath, (flags == ZELK_POOL_META_READ ? O_RDONLY : O_RDWR) |
                                          O_CLOEXEC | O_NOCTTY);
    if (pMeta->fd < 0) {
        YLOG_ERR("Failed to open path: %s, errno=%m", pMeta->szPath);
        return -1;
    }
    bool usable = false;
    if (ReadHeader(pMeta->fd, &pMeta->header) != 0) {
        YLOG_ERR("failed to ReadHeader of pool meta operators");
    } else if (std::strcmp(pMeta->header.szMagic, ZELK_POOL_META_MAGIC) != 0) {
        YLOG_ERR("bad magic number: %s", pMeta->header.szMagic);
        YLIB_SET_ERR(ZELK_POOL_META_ERR);
    } else if (pMeta->header.version != ZELK_POOL_META_VERSION) {
        YLOG_ERR("failed to init pool meta operators, version: %u", pMeta->header.version);
        YLIB_SET_ERR(ZELK_POOL_META_ERR);
    } else {
        usable = true;
    }
    // The three header failures meet here, so the descriptor is closed in one place and fd goes
    // back to -1.
    if (!usable) {
        SpacePoolMetaClose(pMeta);
        return -1;
    }
    *pOps = kPoolMetaOpsV1;
    return 0;
}
