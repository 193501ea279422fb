/*
 * Reads a list of remote users in one pass and stores a passwd-shaped line for each name that
 * carries the mark and is not yet in the table. A failed conversion or store ends the load at once
 * and leaves the earlier entries in place. The table's sync time is set only after the reading
 * loop has ended.
 */
#include "accounts/internal/remote_user_build.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <syslog.h>

#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"

namespace zelk::user {

int BuildRemoteUsers(PYLIBBDB pName, const RemoteList &list)
{
    LineFile in(list.path);
    if (!in.Open()) {
        const int err = errno;
        syslog(LOG_ERR, list.openLog, __FILE_NAME__, __LINE__, list.path, std::strerror(err));
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    int stored = 0;
    std::string line;
    while (in.Next(line)) {
        const size_t colon = line.rfind(':');
        if (colon == std::string::npos)
            continue;
        const std::string name = line.substr(0, colon);
        if (name.find(list.mark) == std::string::npos) {
            YLOG_ERR("%s: [%s] is not a remote user name, skipped.", list.path, name.c_str());
            continue;
        }
        // The 984 bytes include the closing zero, so a key holds at most 983 bytes of text.
        const auto key = UpperKey(name.c_str(), 984);
        if (!key) {
            YLOG_ERR("YLIBCUnicodeUTF8StrUpper failed [%s]", name.c_str());
            return -1;
        }
        // A remote list never replaces what the table already holds.
        if (GetText(pName, *key)) {
            YLOG_ERR("%s: [%s] is already known, skipped.", list.path, name.c_str());
            continue;
        }
        // Remote users have no local id here: ParseId reads "-1" as 4294967295. The last three
        // fields stay empty.
        if (PutText(pName, *key, name + ":x:-1:-1:::") != 0) {
            YLOG_ERR("YLIBCBdbSet() failed! zelkerr=0x%04X", YLIBCErrorGetCode());
            return -1;
        }
        ++stored;
    }
    if (stored == 0)
        syslog(LOG_ERR, list.emptyLog, __FILE_NAME__, __LINE__);
    return YLIBCBdbFileSyncTimeSet(pName, list.path) == 0 ? 0 : -1;
}

}  // namespace zelk::user
