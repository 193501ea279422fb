/*
 * Frees a list, reading each next pointer before its record goes.
 */
#include "zelk_space.h"

#include <cstdlib>

extern "C" void SpaceMetaListFree(SPACE_META *pHead)
{
    while (pHead != nullptr) {
        SPACE_META *next = pHead->next;
        std::free(pHead);
        pHead = next;
    }
}
