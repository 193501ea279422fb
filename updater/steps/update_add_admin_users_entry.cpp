#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "zelk_wins.h"

extern "C" int UpdateAddAdminUsersEntry(void)
{
    const int ret = ZELKGroupAddDomainAdminGroup();
    if (ret < 0)
        STEP_LOG("Fail to add 'admin users' entry to smb.conf[0x%04X %s:%d]", YLIBCErrorGetCode(),
                 YLIBCErrorGetFile(), YLIBCErrorGetLine());
    return ret;
}
