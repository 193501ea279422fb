/*
 * Rewrites the "global" section of the Samba configuration for domain or user security. The entry
 * point checks the context, then holds the smb lock over the whole read, edit and write, and marks
 * the share database stale before it unlocks. The edit loads the section into a hash and changes
 * the keys there. The file is written only after every check has passed, so an earlier failure
 * leaves it as it was.
 */
#include <cstring>
#include <string>
#include <syslog.h>

#include "accounts/internal/join_steps.h"
#include "core/internal/log.h"
#include "core/internal/owned_containers.h"
#include "shares/share_db.h"
#include "ylib_file.h"
#include "ylib_lock.h"
#include "zelk_wins.h"

namespace {

// The section edit proper, under the smb lock. 0; -1.
int smb_conf_edit(const ZELKWINJOIN &ctx, bool ads, bool sign)
{
    char current[256] = {};
    int inDomain = 0;
    if (WINIQuery1(current, sizeof current, &inDomain, nullptr) != 0)
        return -1;
    // The state before the edit, not what ctx asks for; it matters only when ctx.mode is 0.
    const bool wasAds = BlWINIIsADS() == 1;
    ylib::SzHashPtr hash(YLIBCSzHashAlloc(1024));
    if (!hash) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    if (ylib::WithBlockAddress(hash, [](PYLIBSZHASH *pp) {
            return YLIBCFileGetSection(ZELK_SMB_CONF, "global", pp);
        }) < 0) {
        syslog(LOG_ERR, "(%d) YLIBCFileGetSection failed [%X]!!", __LINE__,
               static_cast<unsigned>(YLIBCErrorGetCode()));
        return -1;
    }
    // Takes out keys that start with '#' or ';', so they are not among those written back.
    WINITrimMarkElements(hash.get());

    bool ok = true;
    // A failure sticks: once ok is false the later calls set nothing, and one test before the
    // write catches it.
    auto set = [&](const char *key, const char *value) {
        ok = ok && ylib::WithBlockAddress(hash, [&](PYLIBSZHASH *pp) {
                       return YLIBCSzHashSetValue(pp, key, value);
                   }) >= 0;
    };
    // With a mode, ads gives the realm from ctx and security "ads", otherwise "*" and "domain".
    // Mode 0 goes back to "user" only if the machine is in a domain now; if it is not, realm and
    // security stay as they are.
    if (ctx.mode != 0) {
        set("realm", ads ? ctx.szRealm : "*");
        set("security", ads ? "ads" : "domain");
    } else if (inDomain != 0) {
        if (wasAds)
            set("realm", "*");
        set("security", "user");
        YLIBCSzHashRemoveKey(hash.get(), "password server");
    }
    if (sign)
        set("client ldap sasl wrapping", "sign");
    else
        YLIBCSzHashRemoveKey(hash.get(), "client ldap sasl wrapping");

    // The name comes from ctx if it has one, else from WINIReadADSWorkgroup for an ADS join, else
    // from szDomain. With an empty szWorkgroup, no ads and szDomain "CORP" it is "CORP".
    std::string workgroup = ctx.szWorkgroup;
    if (workgroup.empty() && ads && ctx.mode != 0) {
        char read[64] = {};
        if (WINIReadADSWorkgroup(read, sizeof read) != 0)
            return -1;
        workgroup = read;
    } else if (workgroup.empty()) {
        workgroup = ctx.szDomain;
    }
    // Checked whichever source it came from, before it reaches the file.
    if (!zelk::wins::JoinWorkgroupValid(workgroup)) {
        YLOG_ERR("invalid workgroup name");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    syslog(LOG_ERR, "%s(%d) set hash workgroup to %s", __func__, __LINE__, workgroup.c_str());
    set("workgroup", workgroup.c_str());
    // Comes after the removal above, so an address in ctx sets the key even with mode 0.
    if (ctx.szDCAddr[0] != '\0')
        set("password server", ctx.szDCAddr);
    if (!ok) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    const int written =
        YLIBCFileSetSection(ZELK_SMB_CONF, "global", nullptr, hash.get(), "\t%s=%s\n");
    if (written < 0) {
        syslog(LOG_ERR, "(%d) YLIBCFileSetSection failed [%X]!!", __LINE__,
               static_cast<unsigned>(YLIBCErrorGetCode()));
        return -1;
    }
    // A missing section is only logged: the call still succeeds and the caller goes on to mark the
    // database.
    if (written == 0)
        syslog(LOG_ERR, "(%d) YLIBCFileSetSection error [no glbal section]!!", __LINE__);
    return 0;
}

}  // namespace

extern "C" int ErrWINISmbConfModify1(PZELKWINJOIN pCtx, int blADS, int blSign)
{
    // szDomain must not be null because the edit may build a std::string from it.
    if (pCtx == nullptr || pCtx->szDomain == nullptr || !zelk::wins::JoinContextValid(*pCtx)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (YLIBCFileLock(YLIB_LOCK_SMB | YLIB_LOCK_EX | YLIB_LOCK_NB, 10) != 0) {
        syslog(LOG_ERR, "%s(%d) lock file failed\n", __func__, __LINE__);
        return -1;
    }
    int result = smb_conf_edit(*pCtx, blADS != 0, blSign != 0);
    // The share database keeps this section too and writes it back whole.
    if (result == 0 && zelk::share::MarkShareDbStale() != 0) {
        YLOG_ERR("Failed to mark the share database out of date, zelkerr=0x%04X",
                 YLIBCErrorGetCode());
        // The configuration is already rewritten here, so -1 does not mean that it is unchanged.
        result = -1;
    }
    YLIBCFileUnlock(YLIB_LOCK_SMB);
    return result;
}
