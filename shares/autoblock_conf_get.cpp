/*
 * Loads the three auto-block settings from the configuration in one read under a shared lock. The
 * wanted keys go into a list, YLIBCFileGetKeys fills the hash from it, and Clamped turns each text
 * into a bounded number. pConf is written only after the read succeeded, so a failure leaves the
 * caller's values as they were.
 */
#include <cstdlib>

#include "core/internal/log.h"
#include "ylib_file.h"
#include "ylib_hash.h"
#include "ylib_info.h"
#include "ylib_list.h"
#include "ylib_lock.h"
#include "zelk_autoblock.h"

namespace {

// atoi's value compared as unsigned: a negative value is above every
// maximum and so becomes it.
int32_t Clamped(const YLIBSZHASH *pHash, const char *szKey, uint32_t max)
{
    const char *v = YLIBCSzHashGetValue(pHash, szKey);
    // A missing key or a text that does not start with a number gives 0. With a maximum of 100,
    // "250" gives 100, and "-1" becomes 4294967295 and so 100 too.
    const auto value = static_cast<uint32_t>(v ? std::atoi(v) : 0);
    return static_cast<int32_t>(value > max ? max : value);
}

} // namespace

extern "C" int ZELKAutoBlockConfGet(ZELKAUTOBLOCKCONF *pConf)
{
    YLIB_CHECK_ARG(pConf != nullptr, -1);
    PYLIBSZLIST keys = YLIBCSzListAlloc(256);
    PYLIBSZHASH hash = YLIBCSzHashAlloc(512);
    int result = -1;
    // The chain stops at the first failure, so nothing is pushed onto a list that was not
    // allocated.
    if (keys == nullptr || hash == nullptr || YLIBCSzListPush(&keys, "autoblock_attempts") < 0 ||
        YLIBCSzListPush(&keys, "autoblock_attempt_min") < 0 || YLIBCSzListPush(&keys, "autoblock_expriedday") < 0) {
        YLOG_ERR("Out of memory!!");
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
    } else if (YLIBCFileLock(YLIB_LOCK_ZELKINFO | YLIB_LOCK_SH | YLIB_LOCK_NB, 5) != 0) {
        YLOG_ERR("YLIBCFileLock() failed!! file=[%s], zelkerr=[0x%04X]", YLIB_INFO_CONF, YLIBCErrorGetCode());
    } else {
        if (YLIBCFileGetKeys(YLIB_INFO_CONF, keys, &hash, "=") < 0) {
            YLOG_ERR("YLIBCFileGetKeys() failed!! szFile=[%s], zelkerr=[0x%04X]", YLIB_INFO_CONF,
                     YLIBCErrorGetCode());
        } else {
            pConf->attempts = Clamped(hash, "autoblock_attempts", ZELK_AUTOBLOCK_ATTEMPTS_MAX);
            pConf->attemptMinutes = Clamped(hash, "autoblock_attempt_min", ZELK_AUTOBLOCK_ATTEMPT_MIN_MAX);
            pConf->expireDays = Clamped(hash, "autoblock_expriedday", ZELK_AUTOBLOCK_EXPIRE_DAYS_MAX);
            result = 0;
        }
        // Reached whether or not the keys could be read, so the lock never outlives this branch.
        YLIBCFileUnlock(YLIB_LOCK_ZELKINFO);
    }
    YLIBCSzListFree(keys);
    YLIBCSzHashFree(hash);
    return result;
}
