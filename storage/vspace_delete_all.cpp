/*
 * Deletes the layers of a space one by one, then its stored entry, and hands out the path of the
 * bare space.
 */
#include <string>

#include "core/internal/log.h"
#include "storage/internal/vspace_layer.h"
#include "storage/internal/vspace_table.h"

extern "C" int ZELKVirtualSpaceDeleteAll(SPACE_INFO *pSpace, char *szOut, int cbOut)
{
    std::string uuid;
    ylib::vspace::OwnedHash hash;
    if (!ylib::vspace::SpaceInputGet(pSpace, uuid, hash))
        return -1;
    const auto rows = ylib::vspace::Rows();
    // The table lists the lowest layer first, so it is walked backwards to take the top one off
    // first.
    for (size_t i = rows.size(); i-- > 0;) {
        const char *value = ylib::vspace::RowValue(hash.get(), rows[i]);
        if (value == nullptr)
            continue;
        VSPACE_DELETE_ARG arg{value, pSpace};
        // The first failure ends the call before LayerRemove, so the stored entry remains.
        if (rows[i].del == nullptr || rows[i].del(&arg) < 0) {
            YLOG_ERR("Failed to delete [%s]", value);
            return -1;
        }
    }
    if (!ylib::vspace::LayerRemove(uuid.c_str(), true))
        return -1;
    const char *space = YLIBCSzHashGetValue(hash.get(), VSPACE_KEY_SPACE);
    if (szOut != nullptr && cbOut > 0 && space != nullptr &&
        !ylib::vspace::CopyOut(space, szOut, cbOut))
        return -1;
    return 0;
}
