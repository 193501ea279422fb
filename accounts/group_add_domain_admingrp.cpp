/*
 * Sets "admin users" in the global section of the file service's configuration to the default
 * admin group of the domain. The entry point takes the smb lock, lets the helper read, change and
 * write back the section, and then marks the share database stale before it unlocks. Both steps
 * must succeed for a result of 0.
 */
#include <cstring>
#include <string>

#include "core/internal/log.h"
#include "core/internal/owned_containers.h"
#include "core/internal/smb_list.h"
#include "shares/share_db.h"
#include "ylib_file.h"
#include "ylib_lock.h"
#include "zelk_group.h"
#include "zelk_wins.h"

namespace {

// Expects the caller to hold the smb lock: the whole section is read into a hash, one key is
// changed and the whole hash is written back, so an edit made by someone else in between would be
// lost.
int admin_group_store()
{
    ylib::SzHashPtr hash(YLIBCSzHashAlloc(1024));
    if (!hash) {
        YLOG_ERR("Failed to alloc hash, (%m)[0x%04X %s:%d]", YLIBCErrorGetCode(),
                 YLIBCErrorGetFile(), YLIBCErrorGetLine());
        return -1;
    }
    // Zero counts as a failure as well as a negative result, so a section that was not read is not
    // written back with just the one key in it.
    if (ylib::WithBlockAddress(hash, [](PYLIBSZHASH *pp) {
            return YLIBCFileGetSection(ZELK_SMB_CONF, "global", pp);
        }) <= 0) {
        YLOG_ERR("YLIBCFileGetSection(%s, %s) fail (%m)[0x%04X %s:%d]", ZELK_SMB_CONF, "global",
                 YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine());
        return -1;
    }
    const char *security = YLIBCSzHashGetValue(hash.get(), "security");
    if (security == nullptr) {
        YLOG_ERR("YLIBCSzHashGetValue(security) fail[0x%04X %s:%d]", YLIBCErrorGetCode(),
                 YLIBCErrorGetFile(), YLIBCErrorGetLine());
        return -1;
    }
    // With any other security mode this stays empty, and the key is still written, from an empty
    // list.
    char groups[1030] = {};
    if (std::strcmp(security, "ads") == 0 || std::strcmp(security, "domain") == 0) {
        const char *workgroup = YLIBCSzHashGetValue(hash.get(), "workgroup");
        if (workgroup == nullptr) {
            YLOG_ERR("YLIBCSzHashGetValue(workgroup) fail[0x%04X %s:%d]", YLIBCErrorGetCode(),
                     YLIBCErrorGetFile(), YLIBCErrorGetLine());
            return -1;
        }
        const std::string wg = workgroup;
        if (ZELKGroupGetDefaultDomainAdminGroup(wg.c_str(), groups, sizeof groups) != 0) {
            YLOG_ERR("ZELKGroupGetDefaultDomainAdminGroup fail[0x%04X %s:%d]",
                     YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine());
            return -1;
        }
    }
    // "@CORP\Domain Admins" holds a blank: quoted, the file service reads
    // it as one group and not as "@CORP\Domain" and a user "Admins".
    const std::string value = ylib::smb::FormatList(ylib::smb::SplitStoredList(groups));
    if (ylib::WithBlockAddress(hash, [&](PYLIBSZHASH *pp) {
            return YLIBCSzHashSetValue(pp, "admin users", value.c_str());
        }) < 0) {
        YLOG_ERR("Fail to YLIBCSzHashSetValue(%s) for %s section in %s[0x%04X %s:%d]",
                 "admin users", "global", ZELK_SMB_CONF, YLIBCErrorGetCode(),
                 YLIBCErrorGetFile(), YLIBCErrorGetLine());
        return -1;
    }
    // The hash also holds the keys that were read and not changed, so they go back with the new
    // one. Success is exactly 1 here, unlike the calls above.
    if (YLIBCFileSetSection(ZELK_SMB_CONF, "global", "global", hash.get(), "\t%s=%s\n") != 1) {
        YLOG_ERR("Fail to YLIBCFileSetSection(%s, %s) for adding 'admin users'[0x%04X %s:%d]",
                 ZELK_SMB_CONF, "global", YLIBCErrorGetCode(), YLIBCErrorGetFile(),
                 YLIBCErrorGetLine());
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" int ZELKGroupAddDomainAdminGroup(void)
{
    // The same lock as the join's edit of this section: neither undoes the
    // other's keys.
    if (YLIBCFileLock(YLIB_LOCK_SMB | YLIB_LOCK_EX | YLIB_LOCK_NB, 10) != 0) {
        YLOG_ERR("lock smb failed");
        return -1;
    }
    // The result is kept and not returned at once, so that each path from here on reaches the
    // unlock.
    int result = admin_group_store();
    // The share database keeps this section too and writes it back whole.
    if (result == 0 && zelk::share::MarkShareDbStale() != 0) {
        YLOG_ERR("Failed to mark the share database out of date, zelkerr=0x%04X",
                 YLIBCErrorGetCode());
        // The configuration file has already been changed at this point: -1 tells that the mark
        // failed, not that the key was taken back.
        result = -1;
    }
    YLIBCFileUnlock(YLIB_LOCK_SMB);
    return result;
}
