/*
 * Forwards to ZELKSpaceDelete, whose null check and return value apply here unchanged.
 */
#include "zelk_space.h"

extern "C" int SpaceDeleteByPath(const char *szPath)
{
    return ZELKSpaceDelete(szPath);
}
