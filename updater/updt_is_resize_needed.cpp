/*
 * Returns 1 at the first row with a negative balance, otherwise 0; a null table gives 0 as well.
 */
#include "updt_patchinfo.h"

int UPDTIsResizeNeeded(const PATCHINFO *pRows, int nRows)
{
    if (pRows == nullptr)
        return 0;
    for (int i = 0; i < nRows; ++i) {
        if (pRows[i].balance < 0)
            return 1;
    }
    return 0;
}
