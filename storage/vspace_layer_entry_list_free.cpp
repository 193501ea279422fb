/*
 * Frees a list with its strings; next is read before its node goes.
 */
#include <cstdlib>

#include "zelk_vspace.h"

extern "C" void VirtualSpaceLayerEntryListFree(VSPACE_LAYER_ENTRY *pList)
{
    while (pList != nullptr) {
        VSPACE_LAYER_ENTRY *next = pList->next;
        std::free(pList->szName);
        std::free(pList->szValue);
        std::free(pList);
        pList = next;
    }
}
