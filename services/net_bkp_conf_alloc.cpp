/*
 * Builds the configuration of a network backup set from its key/value hash. StartSet supplies the
 * struct, the numbers and flags are filled in first, then the texts are copied in one chain, and
 * EndSet turns the struct and the outcome of that chain into the result.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "services/internal/backup_conf.h"
#include "zelk_backup.h"

ZELKNETBKPCONF *ZELKNetBkpConfAlloc(const char *szSetName, YLIBSZHASH *pKeys)
{
    using namespace ylib::backup;
    // Handed to StartSet to be filled, then used as the fallback for dest_directory and, with "_0"
    // behind it, for task_id: "ab" would give "ab_0".
    std::string hostMac;
    auto set = StartSet<ZELKNETBKPCONF, ZELKNetBkpConfFree>(szSetName, pKeys,
                        ZELK_BKP_LOG_NET, &hostMac);
    if (!set)
        return nullptr;
    ZELKNETBKPCONF &s = *set;
    s.lastBkpStatus = Number(pKeys, "last_bkp_status", -1);
    s.ssh = Number(pKeys, "ssh", 0);
    s.compression = Number(pKeys, "compression", 0);
    s.blockBkp = Number(pKeys, "blockbkp", 0);
    s.incrBkp = Number(pKeys, "incrbkp", 0);
    s.metadataBkp = Number(pKeys, "metadatabkp", 1);
    s.eaBkp = Number(pKeys, "zelkeabkp", 1);
    s.serverType = Number(pKeys, "server_type", 1);
    s.dataVersion = ZELKNetBkpDataVersionGet(Value(pKeys, "data_version"));
    s.maxConfVersion = Number(pKeys, "maxConfVersion", 1);
    const char *limit = Value(pKeys, "bandwidthlimit");
    // The flag looks at the text, not the number: an absent key, "" and "0" leave it off, "500"
    // turns it on.
    s.blBandwidthLimit = limit != nullptr && limit[0] != '\0' && std::strcmp(limit, "0") != 0;
    s.bandwidthLimit = Number(pKeys, "bandwidthlimit", 0);
    const char *stored = Value(pKeys, "server_pass2");
    // An absent password becomes an empty text, so a null pointer can count as a failure in ok
    // below.
    s.szPlainPass = stored != nullptr ? ZELKNetBkpPassDecode(stored) : ::strdup("");
    // The chain stops at the first copy that fails. server_pass2 is kept twice, decoded in
    // szPlainPass and as stored in szServerPass2.
    const bool ok = s.szPlainPass != nullptr && CopyString(&s.szSetName, szSetName) &&
                    TakeString(&s.szServer, pKeys, "bkp_server") &&
                    TakeString(&s.szServerIp, pKeys, "bkp_ip") &&
                    TakeString(&s.szAuthUser, pKeys, "bkp_auth_user") &&
                    TakeString(&s.szServerPass, pKeys, "server_pass") &&
                    TakeString(&s.szLastBkpTime, pKeys, "last_bkp_time") &&
                    TakeString(&s.szModule, pKeys, "bkp_module") &&
                    TakeString(&s.szServerPass2, pKeys, "server_pass2") &&
                    TakeString(&s.szFolders, pKeys, "bkp_folders") &&
                    TakeString(&s.szApps, pKeys, "bkp_apps") &&
                    TakeString(&s.szLastBkpUser, pKeys, "last_bkp_user") &&
                    TakeString(&s.szDestDir, pKeys, "dest_directory", hostMac.c_str()) &&
                    TakeString(&s.szTaskId, pKeys, "task_id", (hostMac + "_0").c_str());
    return EndSet(std::move(set), ok);
}
