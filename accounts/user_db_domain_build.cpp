/*
 * Adds the domain user list's names to the name table, with a backslash as separator.
 */
#include "accounts/internal/remote_names.h"
#include "zelk_user.h"
#include "zelk_wins.h"

extern "C" int UserDBDomainBuild(PYLIBBDB pName)
{
    return zelk::user::BuildDomainNames(
        pName, {ZELK_DOMAIN_USER, '\\', "%s:%d fopen(%s) failed. errno=%s",
                "%s:%d domain user build nothing", ":x:-1:-1:::", 984});
}
