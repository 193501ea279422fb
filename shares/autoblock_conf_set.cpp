/*
 * Stores changed auto-block settings and has the FTP service reload. The present values are read
 * through ZELKAutoBlockConfGet, the fields that differ are gathered in a hash, and the hash is
 * written under an exclusive lock.
 */
#include <string>

#include "core/internal/log.h"
#include "ylib_file.h"
#include "ylib_hash.h"
#include "ylib_info.h"
#include "ylib_lock.h"
#include "zelk_autoblock.h"
#include "zelk_service.h"

extern "C" int ZELKAutoBlockConfSet(const ZELKAUTOBLOCKCONF *pConf)
{
    YLIB_CHECK_ARG(pConf != nullptr, -1);
    PYLIBSZHASH hash = YLIBCSzHashAlloc(512);
    if (hash == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    int result = -1;
    ZELKAUTOBLOCKCONF stored{};
    // This call takes and drops its own shared lock on the same configuration, so it has to finish
    // before the exclusive lock is taken below.
    if (ZELKAutoBlockConfGet(&stored) != 0) {
        YLOG_ERR("Fail to get original auto block configuration from /etc/zelkinfo.conf, zelkerr=[0x%04X]",
                 YLIBCErrorGetCode());
        YLIBCSzHashFree(hash);
        return -1;
    }
    // old is the value after the reader's clamping, not the raw text in the file.
    const struct {
        const char *key;
        int32_t value, old;
    } fields[] = {
        {"autoblock_attempts", pConf->attempts, stored.attempts},
        {"autoblock_attempt_min", pConf->attemptMinutes, stored.attemptMinutes},
        {"autoblock_expriedday", pConf->expireDays, stored.expireDays},
    };
    bool filled = true;
    // With 5, 10 and 0 stored and 5, 20 and 0 given, only "autoblock_attempt_min" enters the hash,
    // with "20".
    for (const auto &f : fields)
        if (f.value != f.old && YLIBCSzHashSetValue(&hash, f.key, std::to_string(f.value).c_str()) < 0)
            filled = false;
    // One failed insertion stops the whole write, so a partial set of changes is not stored.
    if (!filled) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
    } else if (YLIBCFileLock(YLIB_LOCK_ZELKINFO | YLIB_LOCK_EX | YLIB_LOCK_NB, 5) != 0) {
        YLOG_ERR("YLIBCFileLock() failed!! file=[%s], zelkerr=[0x%04X]", YLIB_INFO_CONF, YLIBCErrorGetCode());
    } else {
        const bool written = YLIBCFileSetKeys(YLIB_INFO_CONF, hash, nullptr, "%s=\"%s\"\n") >= 0;
        if (!written)
            YLOG_ERR("YLIBCFileSetKeys() failed!! szFile=[%s], zelkerr=[0x%04X]", YLIB_INFO_CONF,
                     YLIBCErrorGetCode());
        // Released before the reload: the file-service control takes
        // "zelkinfo" while it holds "srvmgr", so holding "zelkinfo" into it
        // would stall against any service action in progress.
        YLIBCFileUnlock(YLIB_LOCK_ZELKINFO);
        // The reload follows a successful write even if no field differed, and its own outcome
        // does not affect the result.
        if (written) {
            YLIBNetService(ZELK_SERVICE_FTP, ZELK_SERVICE_RELOAD, nullptr);
            result = 0;
        }
    }
    YLIBCSzHashFree(hash);
    return result;
}
