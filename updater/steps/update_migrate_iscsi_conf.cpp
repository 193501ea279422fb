/*
 * Converts each section of the old iSCSI file into a target, an access entry, a LUN and a mapping
 * between them. The step checks a section, finds it a free target name, fills the target and LUN
 * structures and hands them to WriteIscsiSection, which writes all four entries or rolls back.
 * Once the sections are through, the old file is renamed, which marks the migration as done. If it
 * is still there on a later run, EarlierConversion tells finished sections from half-written ones.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "ylib_hash.h"
#include "ylib_info.h"
#include "ylib_list.h"
#include "zelk_iscsi.h"

namespace {

constexpr const char *kOldIscsiConf = "/etc/iscsitrg.conf";
constexpr const char *kOldIscsiConfBak = "/etc/iscsitrg.conf.bak";
// A section lacking one of these is skipped, so the step can use their values without a null
// check. pre_alloc, max_sessions and lun are not listed, so code reading them must cope with null.
constexpr const char *kIscsiRequiredKeys[] = {
    "tid",      "name",          "enabled",       "rootpath",        "bytes",
    "authen",   "username",      "password",      "mutual",          "mutual_username",
    "mutual_password", "hdr_chksum", "data_chksum", "send_seg_bytes", "recv_seg_bytes"};

// Owns the section list and the key hash, so that every return from the step frees them. Either
// allocation may fail, which the step checks before use.
struct IscsiWork {
    PYLIBSZLIST sections = YLIBCSzListAlloc(1024);
    PYLIBSZHASH hash = YLIBCSzHashAlloc(1024);
    IscsiWork() = default;
    ~IscsiWork()
    {
        YLIBCSzListFree(sections);
        YLIBCSzHashFree(hash);
    }
    // A copy would free the same list and hash a second time.
    IscsiWork(const IscsiWork &) = delete;
    IscsiWork &operator=(const IscsiWork &) = delete;
};

// Built on first use and then shared. Adding and removing the access entry both take the text from
// here, so a rollback names the same entry that was added.
const std::string &DefaultIscsiAcl()
{
    static const std::string acl =
        std::string(ZELK_ISCSI_DEFAULT_IQN_PREFIX) + ZELK_ISCSI_DEFAULT_ACL_SUFFIX;
    return acl;
}

// Null counts as "no", which an absent pre_alloc relies on.
bool IscsiIsYes(const char *v) { return v != nullptr && strcasecmp(v, "yes") == 0; }

// Cuts text that is too long and ends it with a terminator; null gives an empty string.
void IscsiCopy(char *dst, size_t cb, const char *src) { snprintf(dst, cb, "%s", src ? src : ""); }

// The state an earlier, interrupted run left for the section of this iqn:
// 1 converted whole (its target has a mapping), 0 nothing there, and -1
// a target without its mapping, which is rolled back here so the section
// is converted again.
int EarlierConversion(const char *iqn, int tid)
{
    ISCSI_CONF_FILTER filter{};
    filter.flags = ZELK_ISCSI_LOAD_TARGET | ZELK_ISCSI_FILTER_IQN;
    filter.szIqn = iqn;
    ISCSI_CONF conf{};
    // A failed lookup is treated like no target, so the section is converted.
    if (ZELKIscsiConfGet(&filter, &conf) != 0) return 0;
    // Keep the count before the loaded configuration is freed.
    const int targets = conf.targetCount;
    ZELKIscsiConfFree(&conf);
    if (targets == 0) return 0;
    ISCSI_CONF_FILTER byTid{};
    byTid.flags = ZELK_ISCSI_LOAD_MAPPING | ZELK_ISCSI_FILTER_TID;
    byTid.tid = tid;
    ISCSI_CONF mapped{};
    // One mapping under this tid is enough, because WriteIscsiSection writes the mapping last.
    if (ZELKIscsiConfGet(&byTid, &mapped) == 0 && mapped.mappingCount > 0) {
        ZELKIscsiConfFree(&mapped);
        return 1;
    }
    ZELKIscsiConfFree(&mapped);
    ISCSI_TARGET target{};
    target.tid = tid;
    ISCSI_LUN lun{};
    // The step gives each LUN the tid of its target as its lid, so the tid alone identifies all
    // the pieces to remove.
    lun.lid = tid;
    ZELKIscsiConfTargetRemove(&target);
    ZELKIscsiConfACLRemove(tid, DefaultIscsiAcl().c_str());
    ZELKIscsiConfLUNRemove(&lun);
    // The caller tests only for 1; after -1, as after 0, it goes on to convert the section.
    return -1;
}

// Adds the section's target, access entry, LUN and mapping, rolling the
// pieces back when one cannot be written. true when all four were written.
bool WriteIscsiSection(const ISCSI_TARGET &target, const ISCSI_LUN &lun, int mappedLun)
{
    const int tid = target.tid;
    if (ZELKIscsiConfTargetAdd(&target) != 0) {
        STEP_LOG("Failed to Update target tid:%d, iqn:%s", tid, target.szIqn);
        return false;
    }
    // A failed rollback is only logged; the section is reported as failed anyway.
    auto rollBackTarget = [&] {
        if (ZELKIscsiConfTargetRemove(&target) != 0) STEP_LOG("Failed to RollBack target tid:%d", tid);
    };
    auto rollBackAcl = [&] {
        if (ZELKIscsiConfACLRemove(tid, DefaultIscsiAcl().c_str()) != 0)
            STEP_LOG("Failed to RollBack acl of target tid:%d", tid);
    };
    if (ZELKIscsiConfACLAdd(tid, DefaultIscsiAcl().c_str(), 3) != 0) {
        STEP_LOG("Failed to Update acl of target tid:%d", tid);
        rollBackTarget();
        return false;
    }
    if (ZELKIscsiConfLUNAdd(&lun) != 0) {
        STEP_LOG("Failed to Update lun lid:%d name:%s", lun.lid, lun.szName);
        rollBackTarget();
        rollBackAcl();
        return false;
    }
    // The mapping must stay the last write: EarlierConversion takes its presence as proof that the
    // target, access entry and LUN were written before it.
    if (ZELKIscsiConfMappingAdd(tid, lun.lid, mappedLun) != 0) {
        STEP_LOG("Failed to Update mapping lun lid:%d to target tid:%d as mapped_lun:%d", lun.lid,
                 tid, mappedLun);
        rollBackTarget();
        rollBackAcl();
        if (ZELKIscsiConfLUNRemove(&lun) != 0) STEP_LOG("Failed to RollBack lun lid:%d", lun.lid);
        return false;
    }
    return true;
}

}  // namespace

extern "C" int UpdateMigrateISCSIConf(void)
{
    // Without the old file there is nothing to convert; this includes runs after a successful
    // rename, and they return -1 without a log line.
    if (!YLIBCFileExist(kOldIscsiConf)) return -1;
    // Beside the new files the old one means an earlier run was stopped
    // before its rename, or kept the file for sections that failed: the
    // sections already converted are passed over.
    const bool resumed =
        YLIBCFileExist(ZELK_ISCSI_TARGET_CONF) || YLIBCFileExist(ZELK_ISCSI_MAPPING_CONF);
    IscsiWork w;
    if (w.sections == nullptr || w.hash == nullptr) return -1;
    int result = 0;
    if (YLIBCFileEnumSection(kOldIscsiConf, &w.sections) < 0) {
        STEP_LOG("Failed to YLIBCFileEnumSection %s, errno=0X%X", kOldIscsiConf, YLIBCErrorGetCode());
        result = -1;
    }
    char maxText[32] = "";
    int maxTargets = 0;
    if (result == 0) {
        if (YLIBCFileGetKeyValue(YLIB_INFO_CONF, "max_iscsitrgs", maxText, sizeof maxText, 0) <=
            0) {
            STEP_LOG("Failed to get max_iscsitrgs from %s", YLIB_INFO_CONF);
            result = -1;
        } else if ((maxTargets = atoi(maxText)) < 1) {
            STEP_LOG("INVALID VALUE max_iscsitrgs:%d", maxTargets);
            result = -1;
        }
    }
    bool failedSections = false;
    // Carried over from section to section, so the search resumes at the last name used. If
    // Target-1 is taken, the first section gets Target-2; the next one starts at Target-2, finds
    // it taken and gets Target-3.
    int nameIndex = 1;
    // Running out of target names sets result to -1, which also ends this loop; other trouble with
    // a section lets the next one go ahead.
    for (int s = 0; result == 0 && s < w.sections->nItem; ++s) {
        const char *section = YLIBCSzListGet(w.sections, s);
        // Keys left from the previous section would otherwise hide ones missing from this one.
        YLIBCSzHashClear(w.hash);
        if (YLIBCFileGetSection(kOldIscsiConf, section, &w.hash) <= 0) {
            STEP_LOG("Failed to get section '%s' of %s, errno=0X%X", section, kOldIscsiConf,
                     YLIBCErrorGetCode());
            continue;
        }
        bool complete = true;
        for (size_t k = 0; k < sizeof kIscsiRequiredKeys / sizeof *kIscsiRequiredKeys; ++k)
            if (YLIBCSzHashGetValue(w.hash, kIscsiRequiredKeys[k]) == nullptr) {
                STEP_LOG("Failed to get %s in %s, the %d section %d item is NULL, errno=0X%X",
                         kIscsiRequiredKeys[k], kOldIscsiConf, s, static_cast<int>(k), YLIBCErrorGetCode());
                complete = false;
                break;
            }
        if (!complete) continue;
        auto get = [&](const char *key) { return YLIBCSzHashGetValue(w.hash, key); };
        const int tid = atoi(get("tid"));
        // atoi gives 0 for text that is no number, so such a tid is turned down here too. The same
        // number later serves as the LUN id.
        if (tid < 1 || tid > ZELK_ISCSI_TID_MAX) {
            STEP_LOG("Failed, In-Valid tid %d, for %s in %s", tid, section, kOldIscsiConf);
            continue;
        }
        // The lookup is needed only on a resumed run; on a first run no new files exist that could
        // hold the section.
        if (resumed && EarlierConversion(get("name"), tid) == 1) continue;

        char targetName[256];
        bool named = false;
        for (;;) {
            snprintf(targetName, sizeof targetName, "Target-%d", nameIndex);
            const int taken = ZELKIscsiIsTargetNameExist(targetName);
            if (taken < 0) {
                STEP_LOG("Failed to Check target Name:%s Exist or Not", targetName);
                break;
            }
            if (taken == 0) {
                named = true;
                break;
            }
            // max_iscsitrgs limits the number in the name. With a limit of 2 and both names taken,
            // the index goes from 1 to 2, then to 3, and the step fails.
            if (++nameIndex > maxTargets) {
                STEP_LOG("Failed to generate Target Name for %s in %s, targetNameIndex:%d exceed "
                         "max_targets:%d",
                         section, kOldIscsiConf, nameIndex, maxTargets);
                result = -1;
                break;
            }
        }
        // Reached with no name either after a failed lookup, where the next section is still
        // tried, or after the limit, where the loop ends.
        if (!named) continue;

        const char *rootPath = get("rootpath");
        ISCSI_LUN lun{};
        // An empty path counts as a block device, as does one starting with "/dev";
        // "/volume1/disk" would be a file LUN. Other paths skip the section before anything is
        // written.
        if (rootPath[0] == '\0' || strncmp(rootPath, "/dev", 4) == 0)
            lun.kind = ZELK_ISCSI_LUN_BLOCK;
        else if (strncmp(rootPath, "/volume", 7) == 0)
            lun.kind = ZELK_ISCSI_LUN_FILE;
        else {
            STEP_LOG("unknown device type: [%s]", rootPath);
            continue;
        }
        // One LUN per target under the same number; the rollback in EarlierConversion depends on
        // this.
        lun.lid = tid;
        lun.preAlloc = IscsiIsYes(get("pre_alloc")) ? 1 : 0;
        lun.ullBytes = strtoull(get("bytes"), nullptr, 10);
        // The old file has a single name per section, the iqn, so it serves as both LUN name and
        // target iqn; the target's own name is the generated one.
        IscsiCopy(lun.szName, sizeof lun.szName, get("name"));
        IscsiCopy(lun.szRootPath, sizeof lun.szRootPath, rootPath);

        ISCSI_TARGET target{};
        target.tid = tid;
        target.isEnabled = IscsiIsYes(get("enabled")) ? 1 : 0;
        target.hdrChksum = IscsiIsYes(get("hdr_chksum")) ? 1 : 0;
        target.dataChksum = IscsiIsYes(get("data_chksum")) ? 1 : 0;
        IscsiCopy(target.szName, sizeof target.szName, targetName);
        IscsiCopy(target.szIqn, sizeof target.szIqn, get("name"));
        target.recvSegBytes = static_cast<int32_t>(strtoll(get("recv_seg_bytes"), nullptr, 10));
        target.sendSegBytes = static_cast<int32_t>(strtoll(get("send_seg_bytes"), nullptr, 10));
        const char *sessions = get("max_sessions");
        target.maxSessions = sessions != nullptr ? atoi(sessions) : 1;
        // Only "no" turns authentication off. With authen "yes", mutual "no" gives CHAP and mutual
        // "yes" gives mutual CHAP; with authen "no", mutual is not looked at and no credentials
        // are copied.
        if (strcasecmp(get("authen"), "no") == 0) {
            target.auth = ZELK_ISCSI_AUTH_NONE;
        } else {
            target.auth = ZELK_ISCSI_AUTH_CHAP;
            IscsiCopy(target.szUsername, sizeof target.szUsername, get("username"));
            IscsiCopy(target.szPassword, sizeof target.szPassword, get("password"));
            if (strcasecmp(get("mutual"), "no") != 0) {
                target.auth = ZELK_ISCSI_AUTH_MUTUAL;
                IscsiCopy(target.szMutualUsername, sizeof target.szMutualUsername,
                     get("mutual_username"));
                IscsiCopy(target.szMutualPassword, sizeof target.szMutualPassword,
                     get("mutual_password"));
            }
        }
        // Without a lun key the LUN is mapped as number 0.
        const char *mapped = get("lun");
        if (!WriteIscsiSection(target, lun, mapped != nullptr ? atoi(mapped) : 0))
            failedSections = true;
        // Wipes the copied passwords. A plain memset on a variable that is not read again could be
        // optimised away.
        explicit_bzero(&target, sizeof target);
    }
    if (result == 0) {
        // Only a section whose entries could not be written keeps the old file in place for
        // another run; sections skipped by the checks above do not.
        if (!failedSections) {
            // A failed rename leaves the result at 0. The old file then stays, and the next run
            // passes over the sections already mapped.
            if (rename(kOldIscsiConf, kOldIscsiConfBak) != 0)
                STEP_LOG("Failed to Re-Name %s to %s", kOldIscsiConf, kOldIscsiConfBak);
        }
    }
    STEP_LOG_ERR_EQ("UpdateMigrateISCSIConf", result);
    return result;
}
