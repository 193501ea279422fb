#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/internal/list_db_form.h"
#include "core/internal/log.h"
#include "ylib_bdb.h"

using namespace ylib::listdb;

namespace {

// A stored form comes from a file that may be damaged or planted: it is
// taken only when it is a list these operations could have made. Its
// offsets stay inside the block, its counts agree with them, and no two
// items share string bytes (one string spread over forty items would
// outgrow the block on the first enlargement).
bool well_formed(const char *data, size_t cb)
{
    if (cb < item_at(0) + 1 || cb > static_cast<size_t>(INT32_MAX))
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
    // The free count is exactly the room between the items and the strings.
    if (lowest < end || lowest > cb || static_cast<size_t>(head.cbFree) != lowest - end)
        return false;
    const size_t empty = cb - 1;
    if (field(data, empty_at()) != empty || data[empty] != '\0')
        return false;
    std::vector<size_t> starts;
    starts.reserve(items);
    for (size_t i = 0; i < items; ++i) {
        const size_t at = field(data, item_at(static_cast<int>(i)));
        // Gap items point at the shared empty string, which owns no bytes.
        if (at == empty)
            continue;
        if (at < lowest || at > empty)
            return false;
        starts.push_back(at);
    }
    std::sort(starts.begin(), starts.end());
    for (size_t i = 0; i < starts.size(); ++i) {
        // The block's last byte is a zero, so every string ends inside; the
        // next item must begin after this one's zero.
        const char *nul = static_cast<const char *>(
            std::memchr(data + starts[i], '\0', cb - starts[i]));
        const size_t stop = static_cast<size_t>(nul - data);
        if (i + 1 < starts.size() && starts[i + 1] <= stop)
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
