#include <cstring>
#include <memory>
#include <string>
#include <syslog.h>

#include "core/internal/log.h"
#include "services/internal/netbkp.h"
#include "ylib_file.h"
#include "ylib_list.h"
#include "ylib_string.h"
#include "zelk_netbkp.h"

namespace {

struct AuthListFree {
    void operator()(PYLIBSZLIST p) const { YLIBCSzListFree(p); }
};
using AuthList = std::unique_ptr<YLIBSZLIST, AuthListFree>;

bool AuthKindArgsGiven(const char *szOld, const char *szNew, int kind)
{
    switch (kind) {
    case ZELK_NETBKP_ADD:
        return szNew != nullptr;
    case ZELK_NETBKP_MODIFY:
        return szOld != nullptr && szNew != nullptr;
    case ZELK_NETBKP_DELETE:
        return szOld != nullptr;
    default:
        return false;
    }
}

// The allowed-users line with every item followed by ",", less the last
// character: the final "," or, for no users, the blank after "=".
std::string AuthUsersLine(const YLIBSZLIST *list)
{
    std::string line = std::string(ylib::netbkp::kAuthUsersKey) + " ";
    for (int i = 0; i < list->nItem; ++i)
        line += std::string(YLIBCSzListGet(list, i)) + ",";
    line.pop_back();
    return line;
}

} // namespace

int NetBackupSetAuthUser(const char *szOldUser, const char *szNewUser, int kind)
{
    if (!AuthKindArgsGiven(szOldUser, szNewUser, kind)) {
        syslog(LOG_ERR, "%s %s(%d) : bad parameters", __FILE_NAME__, __func__, __LINE__);
        return -1;
    }
    AuthList list(YLIBCSzListAlloc(YLIB_SZLIST_MIN_ALLOC));
    if (!list) {
        syslog(LOG_ERR, "%s %s(%d) : YLIBCSzListAlloc() failed", __FILE_NAME__, __func__, __LINE__);
        return -1;
    }
    std::string line;
    const int found = ylib::netbkp::ReadAuthUsersLine(ZELK_RSYNCD_CONF, &line);
    if (found < 0) {
        syslog(LOG_ERR, "%s %s(%d): YLIBCFileGetLine(szStrFile=[%s], szKey=[auth users]) failed",
               __FILE_NAME__, __func__, __LINE__, ZELK_RSYNCD_CONF);
        return -1;
    }
    if (found == 0) {
        if (kind == ZELK_NETBKP_DELETE)
            return 0;
        const std::string added = std::string(ylib::netbkp::kAuthUsersKey) + " " + szNewUser;
        if (YLIBCFileAddLine(ZELK_RSYNCD_CONF, nullptr, added.c_str(), YLIB_FILE_INSERT_AFTER) <= 0) {
            syslog(LOG_ERR, "%s %s(%d): YLIBCFileAddLine(szStrFile=[%s], szLine=[%s]) failed",
                   __FILE_NAME__, __func__, __LINE__, ZELK_RSYNCD_CONF, added.c_str());
            return -1;
        }
        return 0;
    }
    // The line keeps the blanks it was indented with inside its module.
    const std::string indent = line.substr(0, line.find_first_not_of(" \t"));
    std::string usersText = line.substr(line.find('=') + 1);
    char *users = usersText.data();
    if (YLIBCStrTrimSpace(users, nullptr) < 0) {
        syslog(LOG_ERR, "%s %s(%d): YLIBCStrTrimSpace(szInputStr=[%s]) failed", __FILE_NAME__,
               __func__, __LINE__, users);
        return -1;
    }
    // Items are kept as they stand between the commas; no text is no user.
    PYLIBSZLIST raw = list.release();
    const int split = *users == '\0' ? 0 : YLIBCStrSep(users, ",", &raw);
    list.reset(raw);
    if (split < 0)
        return -1;
    const int oldAt = szOldUser != nullptr ? YLIBCSzListCaseFind(list.get(), szOldUser) : -1;
    const int newAt = szNewUser != nullptr ? YLIBCSzListCaseFind(list.get(), szNewUser) : -1;

    raw = list.release();
    bool ok = true;
    if (kind == ZELK_NETBKP_ADD) {
        if (newAt >= 0) {
            list.reset(raw);
            return 0; // already allowed: the file stays untouched
        }
        ok = YLIBCSzListPush(&raw, szNewUser) >= 0;
        if (!ok)
            syslog(LOG_ERR, "%s %s(%d): YLIBCSzListPush() failed!! szNewRsyncName=%s",
                   __FILE_NAME__, __func__, __LINE__, szNewUser);
    } else if (kind == ZELK_NETBKP_MODIFY) {
        if (oldAt >= 0) {
            ok = YLIBCSzListSet(&raw, oldAt, szNewUser) >= 0;
            if (!ok)
                syslog(LOG_ERR,
                       "%s %s(%d): YLIBCSzListSet() failed!! \t\t\t\t\t   szOldName=[%s], "
                       "szNewRsyncName=[%s]",
                       __FILE_NAME__, __func__, __LINE__, szOldUser, szNewUser);
        } else if (newAt < 0) {
            // A rename already made (by a run cut short, say) is not made
            // twice: the new name is listed once.
            ok = YLIBCSzListPush(&raw, szNewUser) >= 0;
            if (!ok)
                syslog(LOG_ERR, "%s %s(%d): YLIBCSzListPush() failed!! szNewRsyncName=%s",
                       __FILE_NAME__, __func__, __LINE__, szNewUser);
        }
    } else if (oldAt >= 0) {
        YLIBCSzListRemove(raw, oldAt);
    } else {
        syslog(LOG_ERR, "%s %s(%d): YLIBCSzListRemove() failed!! szOldName=%s", __FILE_NAME__,
               __func__, __LINE__, szOldUser);
    }
    list.reset(raw);
    if (!ok)
        return -1;
    const std::string rebuilt = indent + AuthUsersLine(list.get());
    // The whole line read stands at the head of no earlier line (such a line
    // would have been read first), so the line read is the one replaced.
    if (YLIBCFileSetLine(ZELK_RSYNCD_CONF, line.c_str(), rebuilt.c_str(), YLIB_FILE_MATCH_HEAD) <=
        0) {
        syslog(LOG_ERR, "%s %s(%d): YLIBCFileSetLine(szFile=[%s], szKey=[auth users]) failed",
               __FILE_NAME__, __func__, __LINE__, ZELK_RSYNCD_CONF);
        return -1;
    }
    return 0;
}
