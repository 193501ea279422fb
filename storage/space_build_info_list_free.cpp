/*
 * Frees a whole chain of build records along with the two string lists each one owns.
 */
#include "zelk_space.h"

#include <cstdlib>

extern "C" void SpaceBuildInfoListFree(SPACE_BUILD_INFO *pHead)
{
    while (pHead != nullptr) {
        // Read before the free, because the link lives inside the record.
        SPACE_BUILD_INFO *next = pHead->next;
        YLIBCSzListFree(pHead->pBuildingDevices);
        YLIBCSzListFree(pHead->pDisks);
        std::free(pHead);
        pHead = next;
    }
}
