/*
 * Finds the path of the highest layer in a hash by walking kLayerRows from its end; the first name
 * with a value wins.
 */
#include <iterator>

#include "core/internal/log.h"
#include "storage/internal/vspace_layer.h"

extern "C" int VSpaceOpTopPathGet(const YLIBSZHASH *pHash, char *szOut, int cbOut)
{
    if (pHash == nullptr || szOut == nullptr || cbOut <= 0) {
        YLOG_ERR("BAD PARAMETERS");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    for (auto row = std::rbegin(ylib::vspace::kLayerRows); row != std::rend(ylib::vspace::kLayerRows);
         ++row) {
        const char *value = YLIBCSzHashGetValue(pHash, row->name);
        if (value != nullptr) {
            // A path that does not fit ends the search too, or a lower layer would pass for the
            // top.
            return ylib::vspace::CopyOut(value, szOut, cbOut) ? 0 : -1;
        }
    }
    return -1;
}
