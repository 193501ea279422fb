/*
 * Lists the volume groups by running vgs once for all groups and then, for each line that parses,
 * once for the group's physical volumes and once for its logical volumes. Each group is built in a
 * record of its own, which joins the result chain only when both lists are in. A line that does
 * not parse is skipped, whereas a group without physical volumes or with a failed volume listing
 * ends the whole call with -1 and frees the chain built so far.
 */
#include "zelk_lvm.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/internal/defaults_file.h"
#include "core/internal/log.h"
#include "storage/internal/lvm_listing.h"
#include "storage/internal/tool_run.h"

namespace {

using ylib::lvm::CommandText;
using ylib::lvm::ReadCompleteListing;
using ylib::lvm::Tokens;

// The group's physical volumes into its list. false when vgs cannot be run
// or fails.
bool LvmVGSbPVEnum(const char *vgPath, PYLIBSZLIST *list)
{
    const std::vector<std::string> argv = {ZELK_LVM_VGS, "--noheading", "-o", "pv_name", vgPath};
    const bool ok = ReadCompleteListing(argv, 128, [&](const std::string &line) {
        if (!line.empty())
            YLIBCSzListPush(list, line.c_str());
        return true;
    });
    if (!ok)
        YLOG_ERR("Failed to do '%s'", CommandText(argv).c_str());
    return ok;
}

// The group's logical volumes, in listing order; false (the chain left as
// it was) when vgs fails or prints a line that does not parse.
bool LvmVGSbLVEnum(const char *vgPath, LVM_LV_INFO **chain)
{
    const std::vector<std::string> argv = {ZELK_LVM_VGS, "--noheading", vgPath, "-o",
                                           "lv_name,lv_uuid,lv_size", "--units", "b",
                                           "--nosuffix", "--separator", "|"};
    // Built apart from the caller's chain, which is assigned only after the whole listing has been
    // read.
    LVM_LV_INFO *built = nullptr;
    bool malformed = false;
    const bool ran = ReadCompleteListing(argv, 128, [&](const std::string &line) {
        const std::vector<std::string> t = Tokens(line, " |");
        if (t.size() < 3 || !ylib::tool::IsVolumeName(t[0])) {
            YLOG_ERR("Failed to get lv_name lv_uuid from '%s'", line.c_str());
            // Tells the code after the listing that the cause is already logged, so the command is
            // not blamed as well.
            malformed = true;
            return false;
        }
        LVM_LV_INFO *lv = LvmLVInfoAlloc();
        if (lv == nullptr) {
            YLOG_ERR("Failed to alloc lv info for '%s'", line.c_str());
            malformed = true;
            return false;
        }
        std::snprintf(lv->szLVName, sizeof lv->szLVName, "%s", t[0].c_str());
        std::snprintf(lv->szLVPath, sizeof lv->szLVPath, "%s/%s", vgPath, t[0].c_str());
        std::snprintf(lv->szLVUUID, sizeof lv->szLVUUID, "%s", t[1].c_str());
        lv->size = static_cast<unsigned long long>(ylib::lvm::LeadingNumber(t[2]));
        LvmLVInfoListAppend(&built, lv);
        return true;
    });
    if (!ran && !malformed)
        YLOG_ERR("Failed to do '%s'", CommandText(argv).c_str());
    if (!ran) {
        // Volumes appended before the failure are known only to this function, so they are freed
        // here.
        LvmLVInfoListFree(built);
        return false;
    }
    *chain = built;
    return true;
}

// One vgs line into the record. false for a line that does not parse.
bool LvmVGSbLineParse(const std::string &line, LVM_VG_SB *vg)
{
    // For example, "vg1|Ab3d|10737418240B|0B|4194304B" gives five tokens: the name, the UUID, then
    // size, free space and extent size in bytes.
    const std::vector<std::string> t = Tokens(line, " |");
    // A name too long for szVGName is refused, not cut, because a shortened name would give the
    // path of a different group.
    if (t.size() < 5 || !ylib::tool::IsVolumeName(t[0]) || t[0].size() >= sizeof vg->szVGName) {
        YLOG_ERR("Failed to get lv_name lv_uuid from '%s'", line.c_str());
        return false;
    }
    std::snprintf(vg->szVGName, sizeof vg->szVGName, "%s", t[0].c_str());
    std::snprintf(vg->szVGPath, sizeof vg->szVGPath, "/dev/%s", t[0].c_str());
    std::snprintf(vg->szVGUUID, sizeof vg->szVGUUID, "%s", t[1].c_str());
    vg->size = static_cast<unsigned long long>(ylib::lvm::LeadingNumber(t[2]));
    vg->free = static_cast<unsigned long long>(ylib::lvm::LeadingNumber(t[3]));
    vg->extentSize = static_cast<unsigned long long>(ylib::lvm::LeadingNumber(t[4]));
    // The path must be set by now, as vgs is asked about it. Names pushed before a failure are
    // dropped, and the caller takes the emptied list as a reason to fail the whole enumeration.
    if (!LvmVGSbPVEnum(vg->szVGPath, &vg->pPVList))
        YLIBCSzListClear(vg->pPVList);
    return true;
}

} // namespace

extern "C" int ZELKLvmVGSbEnum(LVM_VG_SB_LIST **ppList)
{
    if (ppList == nullptr) {
        YLOG_ERR("Bad parameters");
        return -1;
    }
    // A reader that did not answer must not make every group vanish.
    const std::optional<bool> raid = ylib::info::SupportsRaid();
    if (!raid) {
        YLOG_ERR("Failed to learn whether the system supports RAID");
        return -1;
    }
    // Without RAID support there are no groups to report, and *ppList is not written.
    if (!*raid)
        return 0;
    const std::vector<std::string> argv = {
        ZELK_LVM_VGS, "--noheading", "-o", "vg_name,vg_uuid,vg_size,vg_free,vg_extent_size",
        "--separator", "|", "--unit", "b"};
    LVM_VG_SB_LIST *list = nullptr;
    int count = 0;
    // Set when the callback itself ends the listing, which keeps the general message about the
    // command for failures of the run.
    bool failed = false;
    const bool ran = ReadCompleteListing(argv, 128, [&](const std::string &line) {
        LVM_VG_SB *vg = ZELKLvmVGSbAlloc();
        if (vg == nullptr) {
            YLOG_ERR("Failed to calloc for '%s', errno=%m", CommandText(argv).c_str());
            failed = true;
            return false;
        }
        if (!LvmVGSbLineParse(line, vg)) {
            ZELKLvmVGSbFree(vg);
            // Returning true goes on to the next line: of three lines with one malformed, two
            // groups are counted.
            return true;
        }
        if (vg->pPVList->nItem == 0) {
            YLOG_ERR("Failed to get pv by doing '%s --noheading -o pv_name %s'", ZELK_LVM_VGS,
                     vg->szVGPath);
            ZELKLvmVGSbFree(vg);
            failed = true;
            return false;
        }
        // A group without the listing of its volumes would lose them from
        // every reader, the space map's among them.
        if (!LvmVGSbLVEnum(vg->szVGPath, &vg->pLVs)) {
            ZELKLvmVGSbFree(vg);
            failed = true;
            return false;
        }
        // Until this push succeeds the record belongs to the callback, so each earlier exit frees
        // it. Pushing at the head means that groups printed as A, B are chained as B, A.
        if (LvmVGSbListPush(&list, vg) != 0) {
            ZELKLvmVGSbFree(vg);
            failed = true;
            return false;
        }
        ++count;
        return true;
    });
    if (!ran && !failed)
        YLOG_ERR("Failed to do '%s'", CommandText(argv).c_str());
    if (!ran) {
        ZELKLvmVGSbListFree(list);
        return -1;
    }
    // On a count of 0 the caller's pointer keeps its old value, so it should be set to null
    // beforehand.
    if (count > 0)
        *ppList = list;
    return count;
}
