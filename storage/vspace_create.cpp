/*
 * Adds a layer to a space: the layers above its place are unloaded, the layer is created, and the
 * changed entry is saved. Once the unload has succeeded, success and failure both run through
 * ReloadAfter, which gets the device to start from.
 */
#include <memory>
#include <string>

#include "core/internal/log.h"
#include "storage/internal/vspace_table.h"

extern "C" int ZELKVirtualSpaceCreate(SPACE_INFO *pSpace, int type, void *pConfig, char *szOut,
                                      int cbOut)
{
    std::string uuid;
    ylib::vspace::OwnedHash hash;
    if (!ylib::vspace::SpaceInputGet(pSpace, uuid, hash))
        return -1;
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
    // Declared outside the block because pConfig may point to what it holds, and VSpaceOpCreate
    // still needs that.
    std::unique_ptr<ylib::vspace::LayerConfig> stored;
    if (pConfig == nullptr) {
        stored = std::make_unique<ylib::vspace::LayerConfig>(type, uuid, pSpace);
        pConfig = stored->Found();
    }
    int result = 0;
    char created[VSPACE_PATH_SIZE] = {};
    // After a failed create the reload starts from the device below; after a successful one, from
    // the new layer.
    const char *reloadOn = device;
    // The create call may change the pointer, so ownership is given up first and whatever comes
    // back is taken over, also on failure.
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
    ylib::vspace::ReloadAfter(type, reloadOn, uuid, pSpace, hash.get(), szOut, cbOut, result != 0);
    return result;
}
