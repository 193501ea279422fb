#include <memory>
#include <string>

#include "core/internal/error_keep.h"
#include "core/internal/log.h"
#include "storage/internal/vspace_table.h"

extern "C" int ZELKVirtualSpaceCreate(SPACE_INFO *pSpace, int type, void *pConfig, char *szOut,
                                      int cbOut)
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
    if (ZELKVirtualSpaceCanDo(pSpace, VSPACE_ACTION_CREATE, type, nullptr) != 1)
        return -1;
    char device[VSPACE_PATH_SIZE] = {};
    if (VSpaceOpUnloadAbove(uuid.c_str(), pSpace, type, hash.get(), VSPACE_UNLOAD_ABOVE_UNDER,
                            device, sizeof device) != 0) {
        YLOG_ERR("Failed to unload top layer of space type [%X] of space [%s]",
                 static_cast<unsigned>(type), pSpace->szPath);
        YLIB_SET_ERR(VSPACE_ERR_STEP);
        return -1;
    }
    std::unique_ptr<ylib::vspace::LayerConfig> stored;
    if (pConfig == nullptr) {
        stored = std::make_unique<ylib::vspace::LayerConfig>(type, uuid, pSpace);
        pConfig = stored->Found();
    }
    int result = 0;
    char created[VSPACE_PATH_SIZE] = {};
    const char *reloadOn = device;
    PYLIBSZHASH p = hash.release();
    const int rc = VSpaceOpCreate(type, device, pSpace, pConfig, &p, created, sizeof created);
    hash.reset(p);
    if (rc != 0) {
        YLIB_SET_ERR(VSPACE_ERR_STEP);
        result = -1;
    } else {
        reloadOn = created;
        if (ZELKVirtualSpaceLayerSet(uuid.c_str(), hash.get()) != 0) {
            YLIB_SET_ERR(VSPACE_ERR_STEP);
            result = -1;
        }
        if (VSpaceOpSpaceInfoFill(hash.get(), pSpace) != 0)
            YLOG_ERR("Failed to check space info of [%s]", pSpace->szPath);
    }
    {
        // The reload's own failures are logged; they do not decide the result.
        std::unique_ptr<ylib::ErrorStateKeeper> keep;
        if (result != 0)
            keep = std::make_unique<ylib::ErrorStateKeeper>();
        char top[VSPACE_PATH_SIZE] = {};
        char *out = szOut != nullptr ? szOut : top;
        const int cb = szOut != nullptr ? cbOut : static_cast<int>(sizeof top);
        if (VSpaceOpReload(type, reloadOn, uuid.c_str(), pSpace, hash.get(), out, cb) != 0)
            YLOG_ERR("failed to reload layer for [%X] on device [%s] of space [%s]",
                     static_cast<unsigned>(type), reloadOn, pSpace->szPath);
    }
    return result;
}
