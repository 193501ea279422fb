/*
 * Returns 0 for a valid workgroup name and -1 for an invalid or null one, so callers must compare
 * with 0.
 */
#include "accounts/internal/join_steps.h"
#include "zelk_wins.h"

extern "C" int BlWINIIsValidWorkgroup(const char *szName)
{
    return szName != nullptr && zelk::wins::JoinWorkgroupValid(szName) ? 0 : -1;
}
