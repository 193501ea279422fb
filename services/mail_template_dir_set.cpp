/*
 * Sets the template folder of mail settings. The copy comes before the free, so a failed copy
 * keeps the old folder.
 */
#include <cstdlib>
#include <cstring>

#include "zelk_mail.h"

int ZELKMailTemplateDirSet(ZELKMAIL *pMail, const char *szFolder)
{
    if (pMail == nullptr || szFolder == nullptr)
        return -1;
    char *copy = ::strdup(szFolder);
    if (copy == nullptr)
        return -1;
    std::free(pMail->szTemplateDir);
    pMail->szTemplateDir = copy;
    return 0;
}
