/*
 * Wipes the password, frees the strings and nulls each pointer, so a second call finds nothing to
 * free. The structure itself stays with the caller, which may hold it on the stack.
 */
#include <initializer_list>
#include <cstdlib>
#include <cstring>
#include <string.h>

#include "zelk_sms.h"

void ZELKSmsFree(ZELKSMS *pSms)
{
    if (pSms == nullptr)
        return;
    if (pSms->szPass != nullptr)
        explicit_bzero(pSms->szPass, std::strlen(pSms->szPass));
    for (char **text : {&pSms->szServer, &pSms->szTemplate, &pSms->szSepChar, &pSms->szUser,
                        &pSms->szPass, &pSms->szPhone1, &pSms->szPhone2, &pSms->szTemplateDir}) {
        std::free(*text);
        *text = nullptr;
    }
}
