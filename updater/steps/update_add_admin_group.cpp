/*
 * Gives the system an administrators group with gid 101 and admin as its member. The privilege
 * file is created if absent, a domain group holding the name is renamed, and only when the name
 * service then finds no such group are lines added to /etc/group and /etc/group_desc. A group
 * still found under the name is kept whatever its gid, and a gid other than 101 is logged.
 */
#include <cstdio>
#include <grp.h>
#include <memory>
#include <string>

#include "updater/steps/internal/account_cleanup.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "zelk_group.h"
#include "zelk_log.h"

namespace {

constexpr const char *kAdmins = "administrators";
constexpr uint32_t kAdminsGid = 101;

struct GroupRecordFree {
    void operator()(PZELKGROUP p) const { ZELKGroupFree(p); }
};

// A group of that name known to the name service: 1 with its gid, 0 not.
int LookUpGroup(const char *name, gid_t *pGid)
{
    struct group gr {}, *pgr = nullptr;
    std::string buf(65536, '\0');
    // An unknown name gives 0 with a null result; an error, such as a record too large for the 64
    // KiB buffer, also counts as not found.
    if (getgrnam_r(name, &gr, buf.data(), buf.size(), &pgr) != 0 || pgr == nullptr) return 0;
    if (pGid != nullptr) *pGid = gr.gr_gid;
    return 1;
}

// A domain group of that name (gid above 65535) is renamed out of the way
// of the system's own group.
void RenameDomainAdmins()
{
    gid_t gid = 0;
    if (LookUpGroup(kAdmins, &gid) != 1 || gid <= 65535) return;
    // The first free suffix wins: with administrators1 taken, administrators2 is used. The preset
    // name stays when the loop finds none free.
    std::string newName = std::string(kAdmins) + "1023";
    for (int i = 1; i <= 1023; ++i) {
        const std::string candidate = std::string(kAdmins) + std::to_string(i);
        if (LookUpGroup(candidate.c_str(), nullptr) == 0) {
            newName = candidate;
            break;
        }
    }
    PZELKGROUP raw = nullptr;
    if (ZELKGroupGet(kAdmins, &raw) != 0) {
        STEP_LOG("Failed to ZELKGroupGet(%s) [0x%04X %s:%d]", kAdmins, YLIBCErrorGetCode(),
                 YLIBCErrorGetFile(), YLIBCErrorGetLine());
        ZELKGroupFree(raw);
        return;
    }
    std::unique_ptr<ZELKGROUP, GroupRecordFree> group(raw);
    std::string nameBuf = newName;
    // The old name selects the group and szName carries the new one. It borrows nameBuf, which
    // must outlive the set call.
    group->szName = nameBuf.data();
    if (ZELKGroupSet(kAdmins, group.get()) == 0)
        ZELKLogSet1(ZELK_LOG_CLASS_MAN, ZELK_LOG_INFO, 0x11800602, kAdmins, newName.c_str(), "",
                    "");
}

int AddAdminGroup()
{
    // Append mode creates a missing file and leaves existing content alone.
    FILE *fp = fopen("/etc/zelkappprivilege.conf", "ae");
    if (fp == nullptr) return -1;
    fclose(fp);
    RenameDomainAdmins();
    gid_t gid = 0;
    // Looked up afresh, since the rename may have freed the name.
    if (LookUpGroup(kAdmins, &gid) == 1) {
        if (gid != kAdminsGid)
            STEP_LOG("There is a group named %s whose gid = %d.", kAdmins, static_cast<int>(gid));
        return 0;
    }
    const std::string groupLine = std::string(kAdmins) + ":x:" + std::to_string(kAdminsGid) + ":admin";
    // A result below 1 means that no line was added, which is a failure here because the lookup
    // just found no such group.
    if (YLIBCFileAddLine("/etc/group", nullptr, groupLine.c_str(), YLIB_FILE_INSERT_AFTER) < 1) {
        STEP_LOG("Failed to YLIBCFileAddLine in to %s. [0x%04X %s:%d]", "/etc/group",
                 YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine());
        return -1;
    }
    const std::string descLine = std::string(kAdmins) + ":System default admin group";
    if (YLIBCFileAddLine("/etc/group_desc", nullptr, descLine.c_str(), YLIB_FILE_INSERT_AFTER) <
        1) {
        STEP_LOG("Failed to YLIBCFileAddLine in to %s. [0x%04X %s:%d]", "/etc/group_desc",
                 YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine());
        return -1;
    }
    updt::steps::AccountFilesChanged(updt::steps::AccountDbs::Both);
    return 0;
}

}  // namespace

extern "C" int UpdateAddAdminGroup(void)
{
    const int err = AddAdminGroup();
    STEP_LOG_ERR_COLON("UpdateAddAdminGroup", err);
    return err;
}
