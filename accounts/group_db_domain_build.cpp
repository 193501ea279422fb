#include "accounts/internal/remote_names.h"
#include "zelk_group.h"
#include "zelk_wins.h"

extern "C" int GroupDBDomainBuild(PYLIBBDB pName)
{
    // Domain groups are known by name only: no gid or description record.
    return zelk::user::BuildDomainNames(
        pName, {ZELK_DOMAIN_GROUP, '\\', "%s:%d fopen(%s) failed. errno=%s",
                "%s:%d domain group build nothing", ":x:-1:", 256});
}
