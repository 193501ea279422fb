/*
 * Loads names from a text list into the name table and stamps the table with the state the list
 * had before it was read. The domain and LDAP entry points first ask whether the system is joined,
 * and report success without touching the table when it is not. Since a key already present wins,
 * local accounts have to be stored before these run.
 */
#include "accounts/internal/remote_names.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <syslog.h>

#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "core/internal/source_stamp.h"
#include "ylib_file.h"
#include "ylib_proc.h"
#include "zelk_wins.h"

namespace zelk::user {

int BuildRemoteNames(PYLIBBDB pName, const RemoteList &list)
{
    // The list as it is before the first line is read: a change made
    // while it is read leaves the names stale.
    ylib::bdb::SourceLook look;
    // A failed look does not stop the load; it is reported only after the names are in.
    const bool looked = ylib::bdb::LookAtSource(list.path, look);
    LineFile in(list.path);
    if (!in.Open()) {
        // Saved first, as a later library call may change errno. The openLog format has to take
        // the file, line, path and error text in that order.
        const int err = errno;
        syslog(LOG_ERR, list.openLog, __FILE_NAME__, __LINE__, list.path, std::strerror(err));
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    int stored = 0;
    std::string line;
    while (in.Next(line)) {
        // Cuts at the last colon, so a name may hold colons itself: "a:b@c:5" gives "a:b@c".
        const size_t colon = line.rfind(':');
        if (colon == std::string::npos)
            continue;
        const std::string name = line.substr(0, colon);
        if (name.find(list.mark) == std::string::npos) {
            YLOG_ERR("%s: [%s] is not a name of this list, skipped.", list.path, name.c_str());
            continue;
        }
        const auto key = UpperKey(name.c_str(), list.keyMax);
        if (!key) {
            YLOG_ERR("YLIBCUnicodeUTF8StrUpper failed [%s]", name.c_str());
            // Names stored so far stay in the table, but the list's stamp is not written.
            return -1;
        }
        // A remote list never replaces what the table already holds.
        if (GetText(pName, *key)) {
            YLOG_ERR("%s: [%s] is already known, skipped.", list.path, name.c_str());
            continue;
        }
        // The key is upper-cased while the value keeps the list's spelling, so a look-up can give
        // back the name as written.
        if (PutText(pName, *key, name + list.fields) != 0) {
            YLOG_ERR("YLIBCBdbSet() failed! zelkerr=0x%04X", YLIBCErrorGetCode());
            return -1;
        }
        ++stored;
    }
    // A list that yields nothing is only logged; the stamp is still stored and the call can
    // succeed.
    if (stored == 0)
        syslog(LOG_ERR, list.emptyLog, __FILE_NAME__, __LINE__);
    if (!looked) {
        YLIB_SET_ERR(YLIB_ERR_STAT);
        return -1;
    }
    return ylib::bdb::StoreFileSourceLook(pName, list.path, look) == 0 ? 0 : -1;
}

int BuildDomainNames(PYLIBBDB pName, const RemoteList &list)
{
    if (pName == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    char name[64] = {};
    int domain = 0;
    int samba = 0;
    // A failed query counts as not being a member, which is success with nothing loaded.
    if (WINIQuery1(name, sizeof name, &domain, &samba) != 0 || domain != 1 || samba != 1)
        return 0;
    return BuildRemoteNames(pName, list);
}

int BuildLdapNames(PYLIBBDB pName, const RemoteList &list)
{
    if (pName == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Anything but a clear match, a failed check included, skips the list without an error.
    if (YLIBCFileCheckKeyValue("/etc/zelkinfo.conf", "ldapbinded", "yes", 0) != 1)
        return 0;
    return BuildRemoteNames(pName, list);
}

void ReportRemoteListFailure()
{
    YLIBCProcExec("/usr/zelk/bin/zelklogset1", "sys", "err", "0x1180050A", nullptr);
}

}  // namespace zelk::user
