/*
 * Frees a user list with its names and nulls the caller's head, so a second call does nothing.
 */
#include <cstdlib>

#include "zelk_user.h"

extern "C" void ZELKLocalUserInfoFree(PZELKLOCALUSERINFO *ppHead)
{
    if (ppHead == nullptr)
        return;
    PZELKLOCALUSERINFO node = *ppHead;
    while (node != nullptr) {
        // The link must be read before its node is freed.
        PZELKLOCALUSERINFO next = node->pNext;
        std::free(node->szName);
        std::free(node);
        node = next;
    }
    *ppHead = nullptr;
}
