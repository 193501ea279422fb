/*
 * Frees a provider record together with its four strings; a null record is ignored.
 */
#include <initializer_list>
#include <cstdlib>

#include "zelk_sms.h"

void ZELKSmsProviderFree(PZELKSMSPROVIDER pProvider)
{
    if (pProvider == nullptr)
        return;
    for (char *text : {pProvider->szName, pProvider->szSepChar, pProvider->szUrl,
                       pProvider->szTemplate})
        std::free(text);
    std::free(pProvider);
}
