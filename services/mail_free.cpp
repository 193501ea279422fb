/*
 * Releases the texts of a mail settings struct and nulls each pointer, so a second call finds
 * nothing to free. The struct itself stays the caller's.
 */
#include <initializer_list>
#include <cstdlib>
#include <cstring>
#include <string.h>

#include "zelk_mail.h"

void ZELKMailFree(ZELKMAIL *pMail)
{
    if (pMail == nullptr)
        return;
    // Wiped while the block is still owned.
    if (pMail->szPass != nullptr)
        explicit_bzero(pMail->szPass, std::strlen(pMail->szPass));
    for (char **text : {&pMail->szServer, &pMail->szUser, &pMail->szPass, &pMail->szMail1,
                        &pMail->szMail2, &pMail->szSubjectPrefix, &pMail->szTemplateDir}) {
        std::free(*text);
        *text = nullptr;
    }
}
