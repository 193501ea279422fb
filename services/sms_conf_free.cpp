/*
 * Releases an SMS configuration: its strings first, then the structure itself. The password is
 * overwritten before it is freed, so the heap does not keep it. Null is ignored.
 */
#include <initializer_list>
#include <cstdlib>
#include <cstring>
#include <string.h>

#include "zelk_sms.h"

void ZELKSmsConfFree(PZELKSMSCONF pConf)
{
    if (pConf == nullptr)
        return;
    if (pConf->szPass != nullptr)
        explicit_bzero(pConf->szPass, std::strlen(pConf->szPass));
    for (char *text : {pConf->szServer, pConf->szUser, pConf->szPass, pConf->szPhone1Code,
                       pConf->szPhone1Num, pConf->szPhone2Code, pConf->szPhone2Num})
        std::free(text);
    std::free(pConf);
}
