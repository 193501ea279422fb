/*
 * Looks up one account by name through the system's account database and copies out the parts the
 * caller wants, answering 1 when the user is found and -1 otherwise.
 */
#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <vector>

#include "accounts/internal/nss_fields.h"
#include "accounts/internal/nss_lookup.h"
#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" int ZELKUserInfoGetpwnam(const char *szName, uint32_t *pUid, uint32_t *pGid,
                                    char *szDesc, int cbDesc, char *szHome, int cbHome,
                                    char *szShell, int cbShell)
{
    YLIB_CHECK_ARG(((void *)0) != szName, -1);
    std::vector<char> buf;
    // getpwnam_r fills pw with pointers into buf, so buf must stay alive and unchanged until the
    // last CopyField.
    struct passwd pw {};
    struct passwd *found = nullptr;
    int err = 0;
    const auto grown = zelk::nss::CallGrowing(
        buf, zelk::nss::kUserBufferStart, zelk::nss::kBufferLimit, &err,
        [&](char *data, size_t cb) { return getpwnam_r(szName, &pw, data, cb, &found); });
    if (!zelk::nss::AnsweredOrFail(grown, "getpwnam_r", szName))
        return -1;
    // The call answered but gave no entry: err decides between an unknown user and a failed
    // lookup.
    if (found == nullptr) {
        YLIB_SET_ERR(zelk::user::NotFoundError(err) ? ZELK_ERR_USER_NOT_FOUND : ZELK_ERR_NSS);
        return -1;
    }
    // The numbers are optional: a null pointer skips one.
    if (pUid != nullptr)
        *pUid = pw.pw_uid;
    if (pGid != nullptr)
        *pGid = pw.pw_gid;
    zelk::user::CopyField(szDesc, cbDesc, pw.pw_gecos);
    zelk::user::CopyField(szHome, cbHome, pw.pw_dir);
    zelk::user::CopyField(szShell, cbShell, pw.pw_shell);
    return 1;
}
