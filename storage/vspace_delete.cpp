#include <memory>
#include <string>

#include "core/internal/error_keep.h"
#include "core/internal/log.h"
#include "storage/internal/vspace_table.h"

extern "C" int ZELKVirtualSpaceDelete(SPACE_INFO *pSpace, int type, char *szOut, int cbOut)
{
    if (pSpace == nullptr) {
        YLOG_ERR("bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    std::string uuid;
    ylib::vspace::OwnedHash hash;
    if (!ylib::vspace::CommonInputGet(*pSpace, &uuid, &hash)) {
        YLOG_ERR("Failed to get space info [0x%04X %s:%d]", YLIBCErrorGetCode(),
                 YLIBCErrorGetFile(), YLIBCErrorGetLine());
        return -1;
    }
    const VSPACE_IMPL *row = VSpaceImplFind(type);
    if (row == nullptr) {
        YLIB_SET_ERR(VSPACE_ERR_UNKNOWN_TYPE);
        return -1;
    }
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
    std::unique_ptr<ylib::ErrorStateKeeper> keep;
    if (result != 0)
        keep = std::make_unique<ylib::ErrorStateKeeper>();
    char top[VSPACE_PATH_SIZE] = {};
    char *out = szOut != nullptr ? szOut : top;
    const int cb = szOut != nullptr ? cbOut : static_cast<int>(sizeof top);
    if (VSpaceOpReload(type, under, uuid.c_str(), pSpace, hash.get(), out, cb) != 0)
        YLOG_ERR("failed to reload layer for [%X] on device [%s] of space [%s]",
                 static_cast<unsigned>(type), under, pSpace->szPath);
    return result;
}
