/*
 * Applies the shared account name check with 15 as its limit.
 */
#include "accounts/internal/account_name.h"
#include "zelk_group.h"

extern "C" int BlZELKGroupIsValidName(const char *szName)
{
    return zelk::user::IsValidAccountName(szName, 15) ? 1 : 0;
}
