/*
 * Gives an SMS settings record its own heap copy of a template folder path.
 */
#include <cstdlib>
#include <cstring>

#include "zelk_sms.h"

int ZELKSmsTemplateDirSet(ZELKSMS *pSms, const char *szFolder)
{
    if (pSms == nullptr || szFolder == nullptr)
        return -1;
    // Copied before the old path is freed, so running out of memory leaves the record as it was.
    char *copy = ::strdup(szFolder);
    if (copy == nullptr)
        return -1;
    std::free(pSms->szTemplateDir);
    pSms->szTemplateDir = copy;
    return 0;
}
