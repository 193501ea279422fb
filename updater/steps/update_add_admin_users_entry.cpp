#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "zelk_share.h"
#include "zelk_wins.h"

extern "C" int UpdateAddAdminUsersEntry(void)
{
    const int ret = ZELKGroupAddDomainAdminGroup();
    if (ret < 0)
        STEP_LOG("Fail to add 'admin users' entry to smb.conf[0x%04X %s:%d]", YLIBCErrorGetCode(),
                 YLIBCErrorGetFile(), YLIBCErrorGetLine());
    // The share database is built from the Samba configuration and notices
    // a change by its time, to the second: it is built again now, so a
    // share change later in the walk does not write the entry away.
    if (ret >= 0 && ZELKShareDBRebuild() != 0)
        STEP_LOG("ZELKShareDBRebuild failed. zelkerr=[0x%04X]", YLIBCErrorGetCode());
    return ret;
}
