/*
 * Answers whether a user is an administrator, with cached answers allowed.
 */
#include "zelk_group.h"

extern "C" int BlZELKGroupIsAdmin(const char *szUser)
{
    return BlZELKGroupIsAdminGroupMember(szUser, 0);
}
