/*
 * Closes a store's descriptor and marks it closed, so that a second call does nothing.
 */
#include "zelk_pool_meta.h"

#include <unistd.h>

extern "C" void SpacePoolMetaClose(POOL_META *pMeta)
{
    if (pMeta == nullptr || pMeta->fd < 0)
        return;
    ::close(pMeta->fd);
    pMeta->fd = -1;
}
