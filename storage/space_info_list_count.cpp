/*
 * Counts the records of a space list; an empty one gives 0.
 */
#include "zelk_space.h"

extern "C" int SpaceInfoListCount(const SPACE_INFO *pHead)
{
    int count = 0;
    for (; pHead != nullptr; pHead = pHead->next)
        ++count;
    return count;
}
