/*
 * Builds a string of the form "@group,@group" from the domain's two administrator groups. If the
 * ZELK_WINBINDD_PID file is absent, fixed names are put behind the workgroup; otherwise the domain
 * SID is fetched, a relative id is added for each group and the result is resolved to a name.
 */
#include <cstdio>
#include <cstring>
#include <syslog.h>
#include <unistd.h>

#include "core/internal/log.h"
#include "zelk_group.h"
#include "zelk_wins.h"

namespace {

// Relative ids of the domain's administrator groups.
constexpr const char kDomainAdminsRid[] = "512";
constexpr const char kEnterpriseAdminsRid[] = "519";

// Taking the array by reference makes sizeof name 515; a plain pointer would give the size of a
// pointer.
bool admin_group_name(const char *szSid, const char *szRid, char (&name)[515])
{
    // The SID buffer in the caller has 1024 bytes, and the 8 extra leave room for a suffix such as
    // "-512".
    char sid[1024 + 8];
    std::snprintf(sid, sizeof sid, "%s-%s", szSid, szRid);
    if (ZELKDomainNameGetBySid(sid, name, sizeof name) != 0) {
        YLOG_DEBUG("ZELKDomainNameGetBySid(%s) fail", sid);
        return false;
    }
    return true;
}

}  // namespace

extern "C" int ZELKGroupGetDefaultDomainAdminGroup(const char *szWorkgroup, char *szAdminGroup,
                                                   int cbAdminGroup)
{
    YLIB_CHECK_ARG(((void *)0) != szWorkgroup, -1);
    YLIB_CHECK_ARG(((void *)0) != szAdminGroup, -1);
    YLIB_CHECK_ARG(0 < cbAdminGroup, -1);
    const size_t room = static_cast<size_t>(cbAdminGroup);
    if (access(ZELK_WINBINDD_PID, F_OK) != 0) {
        // Without the domain service the groups go by their English names.
        if (room < 2 * std::strlen(szWorkgroup) + 36) {
            YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
            return -1;
        }
        // The fixed text has 17 and 13 letters for the names and 5 marks; the null byte makes 36.
        // Workgroup "CORP" therefore needs 2 * 4 + 36 = 44 bytes.
        std::snprintf(szAdminGroup, room, "@%s\\%s,@%s\\%s", szWorkgroup, "Enterprise Admins",
                      szWorkgroup, "Domain Admins");
        return 0;
    }
    char sid[1024];
    if (ZELKDomainSidGet(sid, sizeof sid) != 1) {
        YLOG_DEBUG("Fail to get domain sid[0x%04X %s:%d]", YLIBCErrorGetCode(), YLIBCErrorGetFile(),
                   YLIBCErrorGetLine());
        return -1;
    }
    char domainAdmins[515];
    char enterpriseAdmins[515];
    if (!admin_group_name(sid, kDomainAdminsRid, domainAdmins) ||
        !admin_group_name(sid, kEnterpriseAdminsRid, enterpriseAdmins))
        return -1;
    // The 4 covers two "@", one comma and the null byte.
    if (room < std::strlen(domainAdmins) + std::strlen(enterpriseAdmins) + 4) {
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
        return -1;
    }
    std::snprintf(szAdminGroup, room, "@%s,@%s", domainAdmins, enterpriseAdmins);
    return 0;
}
