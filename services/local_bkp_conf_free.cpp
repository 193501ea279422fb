/*
 * Releases a local backup set: first its nine texts, then the struct that holds their pointers.
 */
#include <cstdlib>
#include <initializer_list>

#include "zelk_backup.h"

void ZELKLocalBkpConfFree(ZELKLOCALBKPCONF *pSet)
{
    if (pSet == nullptr)
        return;
    // free() ignores null, so texts that were never set may stay null.
    for (char *text : {pSet->szSetName, pSet->szDestId, pSet->szDestShare, pSet->szFolders,
                       pSet->szApps, pSet->szLastBkpTime, pSet->szLastBkpResult, pSet->szDestDir,
                       pSet->szTaskId})
        std::free(text);
    std::free(pSet);
}
