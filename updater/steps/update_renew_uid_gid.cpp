#include "updt_steps.h"

extern "C" int UpdateRenewUidGid(void)
{
    // Both always run: a failed user walk does not keep the groups old.
    const int users = UPDTRenewUserUid();
    const int groups = UPDTRenewGroupGid();
    return users < 0 || groups < 0 ? -1 : 0;
}
