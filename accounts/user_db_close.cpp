/*
 * Closes whichever of the six tables are open, then frees the handle, so a partly opened handle is
 * accepted.
 */
#include "zelk_user.h"

extern "C" void ZELKUserDBClose(PZELKUSERDB pDb)
{
    if (pDb == nullptr)
        return;
    PYLIBBDB tables[] = {pDb->pPWDName, pDb->pPWDUID, pDb->pPWDSMB, pDb->pPWDZelkser,
                         pDb->pPWDShadow, pDb->pPWDAppPriv};
    for (PYLIBBDB t : tables)
        if (t != nullptr)
            YLIBCBdbClose(t);
    delete pDb;
}
