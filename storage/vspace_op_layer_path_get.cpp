/*
 * Copies a layer's path out of a hash, with the type's name as the key.
 */
#include "core/internal/log.h"
#include "storage/internal/vspace_layer.h"

extern "C" int VSpaceOpLayerPathGet(const YLIBSZHASH *pHash, int type, char *szOut, int cbOut)
{
    const char *name = VSpaceOpNameGet(type);
    if (pHash == nullptr || name == nullptr || szOut == nullptr || cbOut <= 0) {
        YLOG_ERR("BAD PARAMETERS");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const char *value = YLIBCSzHashGetValue(pHash, name);
    // An absent layer is an ordinary answer, so nothing is logged and no error code is set here.
    if (value == nullptr) {
        return -1;
    }
    return ylib::vspace::CopyOut(value, szOut, cbOut) ? 0 : -1;
}
