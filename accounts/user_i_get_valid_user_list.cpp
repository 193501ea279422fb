/*
 * Reduces a list of user and @group names to those that count as valid, joined by commas in their
 * first order. Names not found are dropped without an error, so a return of 0 does not mean that
 * all were kept. Names with a backslash are treated as domain names and need domain membership.
 */
#include <strings.h>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "ylib_string.h"
#include "zelk_group.h"
#include "zelk_user.h"
#include "zelk_wins.h"

extern "C" int ZELKUserIGetValidUserList(char *const *ppszName, char **pszBuf, size_t *pcbBuf,
                                         PZELKGROUPDB pGroupDb, PZELKUSERDB pUserDb)
{
    namespace zu = zelk::user;
    if (ppszName == nullptr || pszBuf == nullptr || pcbBuf == nullptr || pUserDb == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // While a table waits for a rebuild, a missing domain name proves nothing, so such names are
    // kept unchecked further down.
    const bool groupStale = pGroupDb != nullptr && BlWINIBdbNeedRebuild(pGroupDb->pGRPName) == 1;
    const bool userStale = BlWINIBdbNeedRebuild(pUserDb->pPWDName) == 1;
    // Only a domain name needs the Samba configuration's answer, and asking
    // reads two configuration files under a lock: a list of local names
    // (every share of a rebuild, most often) never asks, a list holding
    // domain names asks once.
    std::optional<bool> domainMember;
    const auto isDomainMember = [&domainMember] {
        if (!domainMember) {
            char realm[1024] = {};
            int domain = 0;
            int samba = 0;
            // A failed query counts as not being a member, and that answer is kept for the rest of
            // the call too.
            domainMember = WINIQuery1(realm, sizeof realm, &domain, &samba) == 0 &&
                           domain == 1 && samba == 1;
        }
        return *domainMember;
    };

    std::set<std::string> seen;
    std::vector<std::string> kept;
    for (char *const *p = ppszName; *p != nullptr; ++p) {
        const char *name = *p;
        if (strcasecmp(name, "nobody") == 0)
            continue;
        const bool remote = std::strchr(name, '\\') != nullptr;
        if (remote && !isDomainMember())
            continue;
        const auto upper = zu::UpperKey(name, 493);
        if (!upper) {
            YLOG_ERR("YLIBCUnicodeUTF8StrUpper failed, str=%s", name);
            return -1;
        }
        // The first spelling wins: "Bob" after "bob" is dropped. The key still has its "@", so the
        // user bob and the group @bob do not clash.
        if (!seen.insert(*upper).second)
            continue;
        char stored[512] = {};
        if (name[0] == '@') {
            // The group database may be null only as long as the list holds no group that gets
            // this far.
            if (pGroupDb == nullptr) {
                YLIB_SET_ERR(YLIB_ERR_BAD_FORMAT);
                return -1;
            }
            if (remote && groupStale) {
                kept.emplace_back(name);
                continue;
            }
            // Groups are stored without the "@": "@Users" is looked up as "USERS", and the mark is
            // put back before the stored spelling.
            const std::string key = upper->substr(1);
            if (ZELKGroupDBCheckExists(pGroupDb, key.c_str(), key.size(), stored, sizeof stored) == 1)
                kept.push_back(std::string("@") + stored);
            continue;
        }
        if (remote && userStale) {
            kept.emplace_back(name);
            continue;
        }
        if (ZELKUserDBCheckExists(pUserDb, upper->c_str(), upper->size(), stored, sizeof stored) == 1)
            kept.emplace_back(stored);
    }
    std::string joined;
    for (const auto &k : kept)
        joined += (joined.empty() ? "" : ",") + k;
    void *buf = *pszBuf;
    size_t cb = *pcbBuf;
    // Asks for one byte more than the text, so an empty result still gives a valid empty string.
    // Pointer and size go back to the caller even on failure, as the block may have moved.
    const int r = YLIBCCheckAndRealloc(&buf, &cb, joined.size() + 1);
    *pszBuf = static_cast<char *>(buf);
    *pcbBuf = cb;
    if (r != 0)
        return -1;
    std::memcpy(buf, joined.c_str(), joined.size() + 1);
    return 0;
}
