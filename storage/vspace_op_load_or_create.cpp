/*
 * Brings up one layer of a space, described by its table row. After the support check and the
 * config search, canApply is asked first about loading and, if it declines, about creating, so at
 * most one of the two operations runs. The resulting path goes to szOut, which is optional here,
 * and into the hash.
 */
#include "core/internal/log.h"
#include "storage/internal/vspace_layer.h"
#include "storage/internal/vspace_table.h"

extern "C" int VSpaceOpLoadOrCreate(const VSPACE_IMPL *pRow, const char *szDevice,
                                    SPACE_INFO *pSpace, const char *szUUID, void *pConfigList,
                                    PYLIBSZHASH *ppHash, char *szOut, int cbOut)
{
    if (pRow == nullptr || szDevice == nullptr || pSpace == nullptr || szUUID == nullptr ||
        ppHash == nullptr || *ppHash == nullptr) {
        YLOG_ERR("BAD PARAMETERS");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (pRow->isSupported == nullptr || pRow->isSupported() <= 0)
        return -1;
    void *config = nullptr;
    VSPACE_CONF_SEARCH_ARG search{szUUID, pSpace, pConfigList};
    // Finding no config is not fatal: canApply and the operations then get null and decide for
    // themselves.
    if (pRow->confSearch != nullptr && pRow->confSearch(&search, &config) != 1)
        config = nullptr;
    char path[VSPACE_PATH_SIZE] = {};
    VSPACE_CREATE_ARG arg{szDevice, pSpace, config};
    // The two questions to canApply differ only in the third field, 2 here for loading and 0 below
    // for creating.
    VSPACE_CAN_APPLY_ARG loadable{pSpace->type, config, 2, 0};
    if (pRow->canApply != nullptr && pRow->canApply(&loadable) > 0) {
        if (pRow->load == nullptr || pRow->load(&arg, path) < 0) {
            YLOG_ERR("Failed to load virtual space of space [%s], Try to create it.",
                     pSpace->szPath);
            return -1;
        }
    } else {
        VSPACE_CAN_APPLY_ARG creatable{pSpace->type, config, 0, 0};
        if (pRow->canApply == nullptr || pRow->canApply(&creatable) <= 0)
            return -1;
        const int rc = pRow->create != nullptr ? pRow->create(&arg, path) : VSPACE_OP_ABSENT;
        if (rc < 0) {
            YLOG_ERR("Failed to create layer [%s] on device [%s] of space [%s], ret=%d",
                     pRow->szName, szDevice, pSpace->szPath, rc);
            return -1;
        }
    }
    path[sizeof path - 1] = '\0';
    // The copy comes before the hash is written, the reverse of VSpaceOpCreate: a path that does
    // not fit is not recorded, though the layer is already up.
    if (szOut != nullptr && cbOut > 0 && !ylib::vspace::CopyOut(path, szOut, cbOut))
        return -1;
    return YLIBCSzHashSetValue(ppHash, pRow->szName, path) < 0 ? -1 : 0;
}
