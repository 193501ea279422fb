/*
 * Loads a layer on a device, records its path in the hash and copies it out. The flow is that of
 * VSpaceOpCreate, with the row's load operation in place of create.
 */
#include "core/internal/log.h"
#include "storage/internal/vspace_layer.h"
#include "storage/internal/vspace_table.h"

extern "C" int VSpaceOpLoad(int type, SPACE_INFO *pSpace, const char *szDevice, void *pConfig,
                            PYLIBSZHASH *ppHash, char *szOut, int cbOut)
{
    if (pSpace == nullptr || szDevice == nullptr || ppHash == nullptr || *ppHash == nullptr ||
        szOut == nullptr || cbOut <= 0) {
        // Tells in the log which pointer was null; *ppHash is read only once ppHash is known not
        // to be null.
        auto set = [](const void *p) { return p != nullptr ? "Not NULL" : "NULL"; };
        YLOG_ERR("Bad Parameters, space(%s), under(%s), hash(%s), hash content(%s)", set(pSpace),
                 set(szDevice), set(ppHash), ppHash != nullptr ? set(*ppHash) : "NULL");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const VSPACE_IMPL *row = ylib::vspace::RowOrFail(type);
    if (row == nullptr)
        return -1;
    // A failing load leaves this code unless the operation set its own.
    YLIB_SET_ERR(VSPACE_ERR_STEP);
    char loaded[VSPACE_PATH_SIZE] = {};
    VSPACE_CREATE_ARG arg{szDevice, pSpace, pConfig};
    // The error code was set before this call, so it says something about the load only when the
    // result is -1. A row without a load operation fails the same way.
    if (row->load == nullptr || row->load(&arg, loaded) < 0) {
        YLOG_ERR("Failed to load [%s] on [%s]", row->szName, szDevice);
        return -1;
    }
    loaded[sizeof loaded - 1] = '\0';
    if (!ylib::vspace::RecordLayer(ppHash, *pSpace, row->szName, loaded))
        return -1;
    return ylib::vspace::CopyOut(loaded, szOut, cbOut) ? 0 : -1;
}
