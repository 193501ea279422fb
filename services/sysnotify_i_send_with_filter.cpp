/*
 * Hands a notification to the dispatcher with the prefix mode fixed at 2 and returns its result.
 */
#include "zelk_notify.h"

extern "C" int ZELKSysNotifyISendWithFilter(const char *szTag, const char *szTemplateFolder,
                                            const char *szFilterFile, PYLIBSZHASH *ppshValues, void *pContext)
{
    return ZELKSysNotifyISend(szTag, szTemplateFolder, szFilterFile, ppshValues, pContext, 2);
}
