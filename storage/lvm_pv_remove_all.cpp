#include "zelk_lvm.h"

#include <cstring>

#include "core/internal/log.h"
#include "storage/internal/raid_md.h"
#include "zelk_external_disk.h"

namespace {

// A physical volume of the space being deleted, on a disk of a kind whose
// volumes are removed, or one of the space's own arrays.
bool LvmPVIsSpaceOwn(const LVM_PV_SB *pv, const YLIBSZLIST *own)
{
    if (YLIBCSzListFind(own, pv->szPVName) < 0)
        return false;
    if (ylib::raid::MdNumberOf(pv->szPVName))
        return true;
    switch (ZELKExternalDiskPortCheck(pv->szPVName)) {
    case ZELK_PORT_INTERNAL:
    case ZELK_PORT_ESATA:
    case ZELK_PORT_ESATA_PM:
    case ZELK_PORT_USB:
        return true;
    default:
        return false;
    }
}

} // namespace

extern "C" int ZELKLvmPVRemoveAll(const YLIBSZLIST *pSpaceDevices)
{
    if (pSpaceDevices == nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // A physical volume that pvremove reports removed but that stays listed
    // must not keep the passes going for ever.
    int passesLeft = -1;
    while (true) {
        LVM_PV_SB_LIST *list = nullptr;
        if (ZELKLvmPVScan() != 0)
            return -1;
        const int listed = ZELKLvmPVSbEnum(&list);
        if (listed < 0)
            return -1;
        if (passesLeft < 0)
            passesLeft = listed + 1;
        int removed = 0;
        for (LVM_PV_SB_LIST *node = list; node != nullptr; node = node->next) {
            const LVM_PV_SB *pv = node->pPV;
            if (pv == nullptr || !LvmPVIsSpaceOwn(pv, pSpaceDevices))
                continue;
            if (std::strncmp(pv->szVGPath, "/dev/vg", 7) == 0)
                ZELKLvmRemove(pv->szVGPath, nullptr);
            if (ZELKLvmPVRemove(pv->szPVName) == 0)
                ++removed;
        }
        LvmPVSbListFree(list);
        if (removed == 0 || --passesLeft <= 0)
            return 0;
    }
}
