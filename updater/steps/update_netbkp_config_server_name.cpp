#include <cstdlib>
#include <cstring>
#include <string>

#include "updater/steps/internal/pass_code.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "zelk_backup.h"

extern "C" int UpdateNetbkpConfigServerName(void)
{
    updt::steps::BackupSets all(ZELK_BKP_KIND_NET);
    if (!all.Load()) return -1;
    int result = 0;
    for (int i = 0; i < all.count; ++i) {
        auto *set = static_cast<ZELKNETBKPCONF *>(all.sets[i]);
        if (set == nullptr) continue;
        std::string server = set->szServer != nullptr ? set->szServer : "";
        const std::string ip = set->szServerIp != nullptr ? set->szServerIp : "";
        if (!server.empty() && server[0] == '*') server.erase(0, 1);
        if (server == ip) server.clear();
        char *copy = strdup(server.c_str());
        if (copy == nullptr) {
            result = -1;
            continue;
        }
        free(set->szServer);
        set->szServer = copy;
        if (ZELKNetBkpConfSetOne(set->szSetName, set) != 0) {
            STEP_LOG("ZELKNetBkpConfSetOne() failed!!\n");
            result = -1;
        }
    }
    STEP_LOG("%s, retVal: %d", "UpdateNetbkpConfigServerName", result);
    return result;
}
