/*
 * Splits a DN at its commas into a list the caller must have allocated beforehand.
 */
#include "core/internal/log.h"
#include "ylib_string.h"
#include "zelk_ldap.h"

extern "C" int ZELKLDAPRdnListExtract(const char *szDN, PYLIBSZLIST *ppList)
{
    YLIB_CHECK_ARG(((void *)0) != szDN, -1);
    YLIB_CHECK_ARG(((void *)0) != ppList, -1);
    YLIB_CHECK_ARG(NULL != *ppList, -1);
    return YLIBCStrTok(szDN, ",", ppList);
}
