/*
 * Tidies the server name in each network backup set: a leading "*" goes, and a name that merely
 * repeats the server's IP is emptied. The sets are loaded, changed in memory and then stored
 * together.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "updater/steps/internal/pass_code.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "zelk_backup.h"

extern "C" int UpdateNetbkpConfigServerName(void)
{
    updt::steps::BackupSets all(ZELK_BKP_KIND_NET);
    if (!all.Load()) return -1;
    int result = 0;
    std::vector<void *> changed;
    for (int i = 0; i < all.count; ++i) {
        auto *set = static_cast<ZELKNETBKPCONF *>(all.sets[i]);
        if (set == nullptr) continue;
        std::string server = set->szServer != nullptr ? set->szServer : "";
        const std::string ip = set->szServerIp != nullptr ? set->szServerIp : "";
        if (!server.empty() && server[0] == '*') server.erase(0, 1);
        // Compared after the star is gone, so "*" followed by the IP is emptied too, while "*nas"
        // becomes "nas".
        if (server == ip) server.clear();
        char *copy = strdup(server.c_str());
        // The old name is freed only once the copy exists, so a set that fails here keeps its name
        // and is not stored.
        if (copy == nullptr) {
            result = -1;
            continue;
        }
        free(set->szServer);
        set->szServer = copy;
        // The list borrows the pointers held in all, which must outlive the store below.
        changed.push_back(set);
    }
    // Every set written back in one rewrite of the file.
    if (updt::steps::StoreSets(ZELK_BKP_KIND_NET, changed, "ZELKNetBkpConfSetOne") != 0)
        result = -1;
    STEP_LOG("%s, retVal: %d", "UpdateNetbkpConfigServerName", result);
    return result;
}
