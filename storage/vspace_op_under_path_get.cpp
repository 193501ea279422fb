#include "core/internal/log.h"
#include "storage/internal/vspace_layer.h"
#include "storage/internal/vspace_table.h"

extern "C" int VSpaceOpUnderPathGet(int type, const YLIBSZHASH *pHash, char *szOut, int cbOut)
{
    if (pHash == nullptr || szOut == nullptr || cbOut <= 0) {
        YLOG_ERR("Bad Parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const auto rows = ylib::vspace::Rows();
    bool started = false;
    // Downwards from the highest row; row 0 is never the layer under another:
    // whatever lies under the lowest layer is the space itself.
    for (size_t i = rows.size(); i-- > 1;) {
        if (!started) {
            started = rows[i].type == type;
            continue;
        }
        if (const char *value = ylib::vspace::RowValue(pHash, rows[i]))
            return ylib::vspace::CopyOut(value, szOut, cbOut) ? 0 : -1;
    }
    const char *space = YLIBCSzHashGetValue(pHash, VSPACE_KEY_SPACE);
    if (space == nullptr) {
        YLOG_ERR("Failed to load [%s] for layer [%X]", VSPACE_KEY_SPACE, static_cast<unsigned>(type));
        YLIB_SET_ERR(YLIB_ERR_NOT_FOUND);
        return -1;
    }
    return ylib::vspace::CopyOut(space, szOut, cbOut) ? 0 : -1;
}
