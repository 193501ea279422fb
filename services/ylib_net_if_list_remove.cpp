/*
 * Removes named interfaces from an array in place and lowers its count; the order of the remaining
 * entries is not kept.
 */
#include <cstring>

#include "core/internal/log.h"
#include "zelk_net.h"

int YLIBNetIfListRemove(YLIBNETIFINFO *pInfo, int *pCount, const char (*names)[16], int nNames)
{
    if (pCount == nullptr || nNames < 0 || nNames > *pCount || (nNames > 0 && names == nullptr) ||
        (*pCount > 0 && pInfo == nullptr)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    for (int n = 0; n < nNames; ++n) {
        // Each name takes out at most one entry, and a name not in the list is ignored. Removing B
        // from A, B, C, D leaves A, D, C.
        for (int i = 0; i < *pCount; ++i) {
            if (std::strncmp(pInfo[i].szName, names[n], 16) != 0)
                continue;
            // The last entry fills the hole; the caller sorts afterwards.
            const int last = *pCount - 1;
            if (i != last)
                std::memcpy(&pInfo[i], &pInfo[last], sizeof(pInfo[i]));
            *pCount = last;
            break;
        }
    }
    return 0;
}
