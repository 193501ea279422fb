#include "zelk_space.h"

extern "C" int BlZELKSpaceIsReadOnly(const SPACE_INFO *pSpace)
{
    if (pSpace == nullptr)
        return 1;
    // Crashed arrays (1), a group not normal (4) or a repair or extension
    // under way (8) forbid writes; a degraded space (2) stays writable.
    const int flags = pSpace->status.flags;
    return (flags > 0 && (flags & (1 | 4 | 8)) != 0) ? 1 : 0;
}
