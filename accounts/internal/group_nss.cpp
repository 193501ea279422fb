/*
 * Answers group questions through the name service's reentrant calls. NssGroupByGid and
 * NssGroupByName differ just in the call they hand to NssGroupAnswer, which supplies a growing
 * buffer and turns the outcome into 1 or -1 with an error code. NssGroupCopyOut then copies such
 * an answer into the caller's buffers. NssUserGroupIds works separately, from a user to the gids.
 */
#include "accounts/internal/group_nss.h"

#include <cstdio>
#include <new>
#include <syslog.h>

#include "accounts/internal/nss_fields.h"
#include "accounts/internal/nss_lookup.h"
#include "core/internal/log.h"
#include "zelk_group.h"
#include "zelk_user.h"

namespace zelk::group {

namespace {

// The call may run several times, each with a larger buffer. The strings of out.entry point into
// out.buf, so the buffer must stay untouched while the entry is in use.
template <typename Call>
int NssGroupAnswer(NssGroup &out, Call &&call, const char *what, std::string_view subject)
{
    struct group *found = nullptr;
    int err = 0;
    const nss::Grown g =
        nss::CallGrowing(out.buf, nss::kGroupBufferStart, nss::kBufferLimit, &err,
                         [&](char *data, size_t cb) { return call(&out.entry, data, cb, &found); });
    if (!nss::AnsweredOrFail(g, what, subject))
        return -1;
    // These calls can succeed without a match and then leave the result pointer null; err decides
    // whether that means "no such group" or a failing service.
    if (found == nullptr) {
        YLIB_SET_ERR(user::NotFoundError(err) ? ZELK_ERR_GROUP_NOT_FOUND : ZELK_ERR_NSS);
        return -1;
    }
    return 1;
}

}  // namespace

int NssGroupByGid(uint32_t gid, NssGroup &out)
{
    return NssGroupAnswer(
        out,
        [gid](struct group *g, char *b, size_t cb, struct group **r) {
            return getgrgid_r(gid, g, b, cb, r);
        },
        "getgrgid_r", std::to_string(gid));
}

int NssGroupByName(const char *szName, NssGroup &out)
{
    return NssGroupAnswer(
        out,
        [szName](struct group *g, char *b, size_t cb, struct group **r) {
            return getgrnam_r(szName, g, b, cb, r);
        },
        "getgrnam_r", szName);
}

int NssGroupCopyOut(const NssGroup &group, char *szName, int cbName, char *szPasswd,
                    int cbPasswd, PYLIBSZLIST *ppList)
{
    user::CopyField(szName, cbName, group.entry.gr_name);
    user::CopyField(szPasswd, cbPasswd, group.entry.gr_passwd);
    if (ppList != nullptr && group.entry.gr_mem != nullptr)
        for (char **m = group.entry.gr_mem; *m != nullptr; ++m)
            if (YLIBCSzListPush(ppList, *m) < 0)
                return -1;
    return 1;
}

bool NssUserGroupIds(const char *szUser, std::vector<gid_t> &gids, int logPriority)
{
    uint32_t primary = 0;
    // getgrouplist needs the primary gid as an argument, so the user is looked up first. An
    // unknown user is an ordinary answer and is not logged.
    if (ZELKUserInfoGetFromNssByName(szUser, nullptr, &primary, nullptr, 0, nullptr, 0, nullptr,
                                     0, nullptr, nullptr) != 1) {
        if (YLIBCErrorGetCode() != ZELK_ERR_USER_NOT_FOUND)
            syslog(logPriority, "%s:%d ZELKUserInfoGetFromNssByName %s failed. [0x%04X %s:%d]",
                   __FILE_NAME__, __LINE__, szUser, YLIBCErrorGetCode(), YLIBCErrorGetFile(),
                   YLIBCErrorGetLine());
        return false;
    }
    const auto sized = [&gids](int n) {
        try {
            gids.assign(static_cast<size_t>(n), 0);
        } catch (const std::bad_alloc &) {
            YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
            return false;
        }
        return true;
    };
    // A first guess that spares most users a second call. With 72 groups the first call fails and
    // sets n to 72, the array is resized, and the second call fills it.
    int n = 50;
    if (!sized(n))
        return false;
    // Too small an array: n now holds the count the call needs.
    if (getgrouplist(szUser, primary, gids.data(), &n) < 0) {
        if (!sized(n))
            return false;
        // Can still fail when the user gained groups between the two calls.
        if (getgrouplist(szUser, primary, gids.data(), &n) < 0) {
            YLOG_ERR("getgrouplist %s %u failed", szUser, primary);
            YLIB_SET_ERR(ZELK_ERR_NSS);
            return false;
        }
    }
    // Cuts the unused tail: for a user in 3 groups, 50 entries become 3. Without this the zeros
    // left over would read as gid 0.
    gids.resize(static_cast<size_t>(n));
    if (gids.empty()) {
        YLIB_SET_ERR(ZELK_ERR_NSS);
        return false;
    }
    return true;
}

// The hash must already exist; it is checked here but not filled.
bool NssUserGroupIdsForHash(const char *szName, PYLIBSZHASH *ppshlist, std::vector<gid_t> &gids)
{
    YLIB_CHECK_ARG(((void *)0) != szName, false);
    YLIB_CHECK_ARG(((void *)0) != ppshlist, false);
    YLIB_CHECK_ARG(NULL != *ppshlist, false);
    return NssUserGroupIds(szName, gids, LOG_ERR);
}

}  // namespace zelk::group
