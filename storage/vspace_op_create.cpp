/*
 * Creates one layer on a device, records its path in the caller's hash and copies the path out.
 * The path passes through a local buffer, so the hash and szOut are filled only after the
 * operation has succeeded and named a device.
 */
#include "core/internal/log.h"
#include "storage/internal/vspace_layer.h"
#include "storage/internal/vspace_table.h"

extern "C" int VSpaceOpCreate(int type, const char *szDevice, SPACE_INFO *pSpace, void *pConfig,
                              PYLIBSZHASH *ppHash, char *szOut, int cbOut)
{
    if (szDevice == nullptr || pSpace == nullptr || ppHash == nullptr || *ppHash == nullptr ||
        szOut == nullptr || cbOut <= 0) {
        YLOG_ERR("Bad Parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const VSPACE_IMPL *row = ylib::vspace::RowOrFail(type);
    if (row == nullptr)
        return -1;
    char created[VSPACE_PATH_SIZE] = {};
    VSPACE_CREATE_ARG arg{szDevice, pSpace, pConfig};
    const int rc = row->create != nullptr ? row->create(&arg, created) : VSPACE_OP_ABSENT;
    // Ends the text even when the operation filled the whole buffer, before it is read as a
    // string.
    created[sizeof created - 1] = '\0';
    if (rc < 0) {
        YLOG_ERR("Failed to create layer on device [%s] of space [%s], ret=%d", szDevice,
                 pSpace->szPath, rc);
        return -1;
    }
    // An operation that made no device (a flash cache without configuration)
    // made no layer: recording an empty path would leave a phantom layer.
    if (created[0] == '\0') {
        YLOG_ERR("Failed to create layer on device [%s] of space [%s], ret=%d", szDevice,
                 pSpace->szPath, rc);
        YLIB_SET_ERR(VSPACE_ERR_STEP);
        return -1;
    }
    // Recording comes before the copy: if szOut is too small the call returns -1, yet the layer
    // exists and has been recorded.
    if (!ylib::vspace::RecordLayer(ppHash, *pSpace, row->szName, created))
        return -1;
    return ylib::vspace::CopyOut(created, szOut, cbOut) ? 0 : -1;
}
