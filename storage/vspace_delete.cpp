#include <string>

#include "core/internal/log.h"
#include "storage/internal/vspace_table.h"

extern "C" int ZELKVirtualSpaceDelete(SPACE_INFO *pSpace, int type, char *szOut, int cbOut)
{
    std::string uuid;
    ylib::vspace::OwnedHash hash;
    if (!ylib::vspace::SpaceInputGet(pSpace, uuid, hash))
        return -1;
    const VSPACE_IMPL *row = ylib::vspace::RowOrFail(type);
    if (row == nullptr)
        return -1;
    // A layer the space does not carry is already deleted: unloading the
    // others to find it would only tear the stack down for nothing.
    if (ylib::vspace::RowValue(hash.get(), *row) == nullptr)
        return 0;
    if (ZELKVirtualSpaceCanDo(pSpace, VSPACE_ACTION_DELETE, type, nullptr) != 1)
        return -1;
    char layer[VSPACE_PATH_SIZE] = {};
    if (VSpaceOpUnloadAbove(uuid.c_str(), pSpace, type, hash.get(), VSPACE_UNLOAD_ABOVE_SELF,
                            layer, sizeof layer) != 0) {
        YLOG_ERR("Failed to unload top layer of space type [%X] of space [%s]",
                 static_cast<unsigned>(type), pSpace->szPath);
        YLIB_SET_ERR(VSPACE_ERR_STEP);
        return -1;
    }
    int result = 0;
    char under[VSPACE_PATH_SIZE] = {};
    PYLIBSZHASH p = hash.release();
    const int rc = VSpaceOpDelete(type, layer, pSpace, &p, under, sizeof under);
    hash.reset(p);
    if (rc != 0) {
        YLIB_SET_ERR(VSPACE_ERR_STEP);
        result = -1;
    } else if (ZELKVirtualSpaceLayerSet(uuid.c_str(), hash.get()) != 0) {
        YLIB_SET_ERR(VSPACE_ERR_STEP);
        result = -1;
    }
    // After a failed delete the layer stays: the reload starts from it.
    ylib::vspace::ReloadAfter(type, under, uuid, pSpace, hash.get(), szOut, cbOut, result != 0);
    return result;
}
