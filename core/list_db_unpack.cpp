#include <cstdlib>
#include <cstring>

#include "core/internal/list_db_form.h"
#include "core/internal/log.h"
#include "ylib_bdb.h"

using namespace ylib::listdb;

namespace {

// A stored form comes from a file: its offsets must stay inside the block
// before they become pointers, and its free count must not reach into the
// strings, or the list would write over them.
bool well_formed(const char *data, size_t cb)
{
    if (cb < item_at(0) || cb > static_cast<size_t>(INT32_MAX))
        return false;
    YLIBSZLIST head;
    std::memcpy(&head, data, item_at(0));
    if (static_cast<size_t>(head.cbAlloc) != cb || head.nItem < 0 || head.cbFree < 0 ||
        (head.sortMode != YLIB_SZLIST_UNSORTED && head.sortMode != YLIB_SZLIST_SORT_CMP &&
         head.sortMode != YLIB_SZLIST_SORT_CASE))
        return false;
    const size_t items = static_cast<size_t>(head.nItem);
    if (items > (cb - item_at(0)) / sizeof(char *))
        return false;
    const size_t lowest = field(data, lowest_at());
    const size_t end = item_at(head.nItem);
    if (lowest < end || lowest > cb || static_cast<size_t>(head.cbFree) > lowest - end)
        return false;
    if (field(data, empty_at()) != cb - 1 || data[cb - 1] != '\0')
        return false;
    for (size_t i = 0; i < items; ++i) {
        const size_t at = field(data, item_at(static_cast<int>(i)));
        // A string of the area or the shared empty string (gap items point
        // there even when no string is stored); the block's last byte is a
        // zero, so every item ends inside.
        if (at > cb - 1 || (at < lowest && at != cb - 1))
            return false;
    }
    return true;
}

}  // namespace

extern "C" PYLIBSZLIST YLIBCListDBUnpack(const void *pData, size_t cbData)
{
    if (pData == nullptr || cbData == 0 || !well_formed(static_cast<const char *>(pData), cbData)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    auto *list = static_cast<PYLIBSZLIST>(std::malloc(cbData));
    if (list == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return nullptr;
    }
    std::memcpy(list, pData, cbData);
    char *base = reinterpret_cast<char *>(list);
    list->pLowest = base + field(list, lowest_at());
    list->pEmpty = base + field(list, empty_at());
    for (int i = 0; i < list->nItem; ++i)
        list->item[i] = base + field(list, item_at(i));
    return list;
}
