/*
 * Looks up one account by uid in a buffer sized once, unlike the growing one of the lookup by
 * name, and returns 1 after copying the requested fields out.
 */
#include <cerrno>
#include <pwd.h>
#include <string>
#include <vector>

#include "accounts/internal/nss_fields.h"
#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" int ZELKUserInfoGetpwuid(uint32_t uid, uint32_t *pGid, char *szName, int cbName,
                                    char *szDesc, int cbDesc, char *szHome, int cbHome,
                                    char *szShell, int cbShell)
{
    std::vector<char> buf;
    if (!zelk::user::FixedNssBuffer(buf))
        return -1;
    // The strings of pw lie in buf, which must outlive the copies below.
    struct passwd pw {};
    struct passwd *found = nullptr;
    const int err = getpwuid_r(uid, &pw, buf.data(), buf.size(), &found);
    // An unknown uid can give err 0 with found null, so testing err alone would take a miss for a
    // hit.
    if (found == nullptr)
        return zelk::user::NssMiss(err, "getpwuid_r [" + std::to_string(uid) + "]");
    if (pGid != nullptr)
        *pGid = pw.pw_gid;
    zelk::user::CopyField(szName, cbName, pw.pw_name);
    zelk::user::CopyField(szDesc, cbDesc, pw.pw_gecos);
    zelk::user::CopyField(szHome, cbHome, pw.pw_dir);
    zelk::user::CopyField(szShell, cbShell, pw.pw_shell);
    return 1;
}
