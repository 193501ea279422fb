/*
 * Resolves a host without a port; -1 makes ZELKNetResolveHostPort pass no service.
 */
#include "zelk_net.h"

int ZELKNetResolveHost(const char *szHost, ZELKNETADDR *pSlots, int nMax, int blCountAll)
{
    return ZELKNetResolveHostPort(szHost, -1, pSlots, nMax, blCountAll);
}
