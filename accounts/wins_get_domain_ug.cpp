#include <cstdio>
#include <cstring>
#include <string>
#include <syslog.h>
#include <unistd.h>

#include "accounts/internal/domain_tools.h"
#include "core/internal/child.h"
#include "core/internal/atomic_file.h"
#include "core/internal/log.h"
#include "ylib_file.h"
#include "ylib_lock.h"
#include "ylib_proc.h"
#include "zelk_wins.h"

namespace {

namespace zw = zelk::wins;

// The sources in turn: the configured password server, then the
// controllers the domain's name service or the primary controller file
// names, then the domain service itself. The list ends in temp.
int build_domain_list(int kind, const std::string &temp)
{
    char server[128] = {};
    if (YLIBCFileGetKeyValue(ZELK_SMB_CONF, "password server", server, sizeof server, 0) <= 0)
        server[0] = '\0';
    bool listed = false;
    if (BlWINIIsADS() == 1) {
        listed = WINIGetDomainUGByNet(kind, server) == 0;
        if (!listed)
            YLOG_ERR("query domain user/group fail using specify ip=%s", server);
        char kdc[128] = {};
        if (!listed && server[0] == '\0' && ZELKWinIGetKDCIP(kdc, sizeof kdc) == 1) {
            listed = WINIGetDomainUGByNet(kind, kdc) == 0;
            if (!listed)
                YLOG_ERR("query domain user/group fail using kdc ip=%s", kdc);
        }
    } else {
        if (server[0] != '\0') {
            listed = WINIGetDomainUGByNet(kind, server) == 0;
            if (!listed)
                YLOG_ERR("query domain user/group fail using specify ip=%s", server);
        }
        char pdc[16] = {};
        if (!listed && (server[0] == '\0' || std::strchr(server, '*') != nullptr) &&
            ZELKWinIGetPDCIP(pdc) == 1) {
            listed = WINIGetDomainUGByNet(kind, pdc) == 0;
            if (!listed)
                YLOG_ERR("query domain user/group fail using pdc ip=%s", pdc);
        }
    }
    if (!listed) {
        constexpr int kMethod = 2;
        YLOG_ERR("get domain ug with method %d", kMethod);
        char workgroup[128] = {};
        std::string domainOption;
        if (ZELKWinWorkgroupGet(workgroup, sizeof workgroup) == 0)
            domainOption = std::string("--domain=") + workgroup;
        else
            YLOG_ERR("get workgroup name failed");
        const char *argv[4] = {ZELK_WBINFO_TOOL};
        int n = 1;
        if (!domainOption.empty())
            argv[n++] = domainOption.c_str();
        argv[n++] = kind == ZELK_DOMAIN_LIST_GROUP ? "-g" : "-u";
        argv[n] = nullptr;
        // Its warnings go to the error output, which never enters the list.
        const zw::ToolEnvironment env(false);
        if (WINIRunListCommand(argv, env.Get(), nullptr, temp.c_str()) != 0) {
            YLOG_ERR("query domain user/group fail using method=%d", kMethod);
            return -1;
        }
    }
    // The list comes from a program: synced here before it takes the name.
    if (ylib::SyncAndRenameIntoPlace(temp.c_str(), zw::DomainListPath(kind)) != 0) {
        syslog(LOG_ERR, "%s(%d) mv domain user/group file fail\n", __func__, __LINE__);
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" int ZELKWinGetDomainUG(int kind)
{
    if (kind < ZELK_DOMAIN_LIST_USER || kind > ZELK_DOMAIN_LIST_GROUP) {
        syslog(LOG_ERR, "%s(%d) bad parameter\n", __func__, __LINE__);
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const char *pidFile = zw::DomainListPidFile(kind);
    if (zw::BuilderRunning(pidFile))
        return 0;

    const pid_t pid = ylib::child::ForkWorker(ylib::child::Worker::Waited);
    if (pid > 0) {
        syslog(LOG_INFO, "%s:%d domain %s starts building.", __FILE_NAME__, __LINE__,
               kind == ZELK_DOMAIN_LIST_GROUP ? "group" : "user");
        return 0;
    }
    // The builder: the child, or the caller itself when there is no child.
    // The child goes on in its caller's code afterwards, which takes its own
    // locks again; the caller's lock files stay the caller's.
    const bool child = pid == 0;
    switch (zw::ClaimPidFile(pidFile)) {
    case zw::PidClaim::Claimed:
        break;
    case zw::PidClaim::Taken:
        // Another builder started between the test and the claim: its child
        // runs the caller's next steps on the new list.
        if (child)
            ylib::child::EndWorker(0);
        return 0;
    case zw::PidClaim::Failed:
        YLOG_ERR("create %s failed. errno=%m", pidFile);
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    const std::string temp = zw::DomainListTemp(kind, getpid());
    const int result = build_domain_list(kind, temp);
    if (result != 0)
        unlink(temp.c_str());
    zw::ReleasePidFile(pidFile);
    return result;
}
