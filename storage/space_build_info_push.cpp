/*
 * Links a build record into a chain headed by the caller's pointer.
 */
#include "zelk_space.h"

#include "core/internal/log.h"

extern "C" void SpaceBuildInfoPush(SPACE_BUILD_INFO **ppHead, SPACE_BUILD_INFO *pInfo)
{
    if (ppHead == nullptr || pInfo == nullptr) {
        YLOG_DEBUG("Parameter error");
        return;
    }
    if (*ppHead == nullptr) {
        pInfo->next = nullptr;
        *ppHead = pInfo;
        return;
    }
    // An existing head stays first: pushing C onto A, B gives A, C, B.
    pInfo->next = (*ppHead)->next;
    (*ppHead)->next = pInfo;
}
