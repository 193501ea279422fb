/*
 * Unloads the layers above one type, from the highest down, and reports the path to go on with.
 * The row's unload is called directly and pHash is only read, so the hash still lists the unloaded
 * layers afterwards.
 */
#include <string>

#include "core/internal/log.h"
#include "storage/internal/vspace_layer.h"
#include "storage/internal/vspace_table.h"

extern "C" int VSpaceOpUnloadAbove(const char *szUUID, SPACE_INFO *pSpace, int type,
                                   const YLIBSZHASH *pHash, int mode, char *szOut, int cbOut)
{
    if (szUUID == nullptr || pSpace == nullptr || pHash == nullptr) {
        YLOG_ERR("Bad Parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // The result when the hash has no layer of the given type: the walk then unloads every layer
    // it lists.
    std::string working = pSpace->szPath;
    const auto rows = ylib::vspace::Rows();
    // Tested before the decrement, so with 3 rows i takes 2, 1 and 0 and never wraps inside the
    // body.
    for (size_t i = rows.size(); i-- > 0;) {
        const VSPACE_IMPL &row = rows[i];
        const char *value = ylib::vspace::RowValue(pHash, row);
        if (value == nullptr)
            continue;
        if (row.type == type) {
            // The layer itself stays loaded in either mode; the mode only picks the path below it
            // or its own.
            if (mode == VSPACE_UNLOAD_ABOVE_UNDER) {
                char under[VSPACE_PATH_SIZE] = {};
                if (VSpaceOpUnderPathGet(type, pHash, under, sizeof under) != 0)
                    return -1;
                working = under;
            } else {
                working = value;
            }
            break;
        }
        VSPACE_DELETE_ARG arg{value, pSpace};
        if (row.unload == nullptr || row.unload(&arg) < 0) {
            YLOG_ERR("Failed to unload layer [%s] on [%s/%s]", row.szName, pSpace->szPath,
                     pSpace->szReference);
            return -1;
        }
    }
    if (szOut != nullptr && cbOut > 0 && !ylib::vspace::CopyOut(working, szOut, cbOut))
        return -1;
    return 0;
}
