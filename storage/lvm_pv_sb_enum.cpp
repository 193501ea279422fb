/*
 * Turns the pvs listing into a list of physical volume records and returns their number. Each line
 * is parsed into a fresh zeroed record that is then pushed on the list. The caller's pointer is
 * set only on success, and the list is then the caller's to free.
 */
#include "zelk_lvm.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/internal/log.h"
#include "storage/internal/lvm_listing.h"

namespace {

// One pvs line: PV name, group (a VG path only for a "vg" group), group
// UUID, PV count.
void LvmPVLineParse(const std::string &line, LVM_PV_SB *pv)
{
    // Missing columns leave their fields zero. "/dev/md2|vg1|U|1" gives the path /dev/vg1 and a
    // count of 1, while a group called data leaves the path empty.
    const std::vector<std::string> t = ylib::lvm::Tokens(line, "|");
    if (t.size() > 0)
        std::snprintf(pv->szPVName, sizeof pv->szPVName, "%s", t[0].c_str());
    if (t.size() > 1 && t[1].compare(0, 2, "vg") == 0)
        std::snprintf(pv->szVGPath, sizeof pv->szVGPath, "/dev/%s", t[1].c_str());
    if (t.size() > 2)
        std::snprintf(pv->szVGUUID, sizeof pv->szVGUUID, "%s", t[2].c_str());
    if (t.size() > 3)
        pv->pvCount = std::atoi(t[3].c_str());
}

} // namespace

extern "C" int ZELKLvmPVSbEnum(LVM_PV_SB_LIST **ppList)
{
    if (ppList == nullptr) {
        YLOG_ERR("Bad parameters");
        return -1;
    }
    const std::vector<std::string> argv = {ZELK_LVM_PVS, "--noheading", "-o",
                                           "pv_name,vg_name,vg_uuid,pv_count", "--separator", "|"};
    LVM_PV_SB_LIST *list = nullptr;
    int count = 0;
    bool failed = false;
    const bool ran = ylib::lvm::ReadListing(argv, 512, [&](const std::string &line) {
        if (line.empty())
            return true;
        auto *pv = static_cast<LVM_PV_SB *>(std::calloc(1, sizeof(LVM_PV_SB)));
        if (pv == nullptr) {
            YLOG_ERR("Failed to calloc, errno=%m");
            failed = true;
            return false;
        }
        LvmPVLineParse(line, pv);
        // The record belongs to the list only once the push succeeds; until then it must be freed
        // here.
        if (LvmPVSbListPush(&list, pv) != 0) {
            std::free(pv);
            failed = true;
            return false;
        }
        ++count;
        return true;
    });
    if (!ran) {
        // A stop by the callback also makes ran false; failed tells that apart from a command
        // failure, which is logged here.
        if (!failed)
            YLOG_ERR("Failed to do '%s'", ylib::lvm::CommandText(argv).c_str());
        LvmPVSbListFree(list);
        return -1;
    }
    *ppList = list;
    return count;
}
