/*
 * Turns the shared account-name check, called with 64, into 1 or 0.
 */
#include "accounts/internal/account_name.h"
#include "zelk_user.h"

extern "C" int BlZELKUserIsValidName(const char *szName)
{
    return zelk::user::IsValidAccountName(szName, 64) ? 1 : 0;
}
