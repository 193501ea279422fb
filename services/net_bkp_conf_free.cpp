/*
 * Releases one network backup record: its heap strings, then the plain password once it is wiped,
 * and the record itself last.
 */
#include <cstdlib>
#include <initializer_list>
#include <cstring>

#include "zelk_backup.h"

void ZELKNetBkpConfFree(ZELKNETBKPCONF *pSet)
{
    if (pSet == nullptr)
        return;
    // Null strings need no test, since free ignores them. The plain password is left out of the
    // list because it must be wiped first.
    for (char *text : {pSet->szSetName, pSet->szServer, pSet->szServerIp, pSet->szAuthUser,
                       pSet->szServerPass, pSet->szLastBkpTime, pSet->szModule, pSet->szServerPass2,
                       pSet->szFolders, pSet->szApps, pSet->szLastBkpUser, pSet->szDestDir,
                       pSet->szTaskId})
        std::free(text);
    // The deciphered password does not outlive its record in the heap.
    if (pSet->szPlainPass != nullptr)
        explicit_bzero(pSet->szPlainPass, std::strlen(pSet->szPlainPass));
    std::free(pSet->szPlainPass);
    std::free(pSet);
}
