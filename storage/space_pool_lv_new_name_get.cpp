/*
 * Picks a free LUN volume name in a group by loading the group's space information and giving its
 * volume list to FreeLunLVName. Nothing here reserves the name; it is only copied to szOut.
 */
#include "zelk_space.h"

#include <memory>

#include "core/internal/log.h"
#include "storage/internal/disk_io.h"
#include "storage/internal/pool_lv_name.h"

namespace {

struct NewNameSpaceFree {
    void operator()(SPACE_INFO *p) const { ZELKSpaceInfoListFree(p); }
};

} // namespace

extern "C" int SpacePoolLVNewNameGet(const char *szVGPath, char *szOut, int cbOut)
{
    if (szVGPath == nullptr || szOut == nullptr || cbOut <= 0) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    SPACE_INFO *head = nullptr;
    // Any count other than one is a failure. The list is freed by hand on this path because the
    // owner below has not taken it yet.
    if (ZELKSpaceInfoGet(szVGPath, &head) != 1) {
        ZELKSpaceInfoListFree(head);
        YLOG_ERR("Failed to get space info: space path='%s'", szVGPath);
        return -1;
    }
    // pool and its volume list are borrowed from this list, so they are valid only while the owner
    // lives; each later return frees it.
    const std::unique_ptr<SPACE_INFO, NewNameSpaceFree> owned(head);
    // The path selects the pool itself; its volumes carry other paths.
    const SPACE_INFO *pool = head;
    if (pool->pVG == nullptr) {
        YLOG_ERR("No vg info: is it VG? '%s'", szVGPath);
        return -1;
    }
    const auto name = ylib::poollv::FreeLunLVName(pool->pVG->pLVs);
    if (!name)
        return -1;
    if (!ylib::disk::FormatInto(szOut, static_cast<std::size_t>(cbOut), "%s", name->c_str())) {
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
        return -1;
    }
    return 0;
}
