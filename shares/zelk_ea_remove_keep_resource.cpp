/*
 * Runs ZELKEARemove with a KeepResourceScope alive, notifying both indexes.
 */
#include "zelk_ea.h"

#include "shares/internal/ea_state.h"

extern "C" int ZELKEARemoveKeepResource(const char *szPath, int type)
{
    zelk::ea::KeepResourceScope keep;
    return ZELKEARemove(szPath, type, nullptr);
}
