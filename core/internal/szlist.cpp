#include "core/internal/szlist.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "core/internal/log.h"
#include "ylib_unicode.h"

namespace ylib::szlist {

void InitEmpty(YLIBSZLIST *pList, int cbAlloc, int sortMode)
{
    char *base = reinterpret_cast<char *>(pList);
    // The whole block is stored byte for byte in database files: no leftover
    // heap bytes (a freed password buffer) may stand in its free part.
    std::memset(base, 0, static_cast<std::size_t>(cbAlloc));
    pList->cbAlloc = cbAlloc;
    pList->nItem = 0;
    pList->cbFree = cbAlloc - kHeader;
    pList->sortMode = sortMode;
    pList->pLowest = base + cbAlloc;
    pList->pEmpty = base + cbAlloc - 1;
    *pList->pEmpty = '\0';
}

bool InBlock(const YLIBSZLIST *pList, const char *p)
{
    // Compare as integers: relational compares of unrelated pointers are not
    // defined.
    const auto lo = reinterpret_cast<std::uintptr_t>(pList);
    const auto v = reinterpret_cast<std::uintptr_t>(p);
    return v >= lo && v < lo + static_cast<std::uintptr_t>(pList->cbAlloc);
}

bool IsSortMode(int mode) { return mode == YLIB_SZLIST_SORT_CMP || mode == YLIB_SZLIST_SORT_CASE; }

int Compare(int mode, const char *a, const char *b)
{
    if (mode == YLIB_SZLIST_SORT_CASE)
        return YLIBCUnicodeUTF8StrCaseCmp(a, b);
    const int r = std::strcmp(a, b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int BinarySearch(const YLIBSZLIST *pList, int mode, const char *sz)
{
    int low = 0;
    int high = pList->nItem - 1;
    while (low <= high) {
        const int mid = low + (high - low) / 2;
        const int r = Compare(mode, sz, pList->item[mid]);
        if (r == -2)
            return ~low;
        if (r == 0)
            return mid;
        if (r < 0)
            high = mid - 1;
        else
            low = mid + 1;
    }
    return ~low;
}

int Find(const YLIBSZLIST *pList, int mode, const char *sz)
{
    const int other = mode == YLIB_SZLIST_SORT_CMP ? YLIB_SZLIST_SORT_CASE : YLIB_SZLIST_SORT_CMP;
    // A search cannot use the order of a list sorted by the other compare.
    if (!pList || !sz || pList->sortMode == other) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (pList->sortMode == mode) {
        const int found = BinarySearch(pList, mode, sz);
        return found >= 0 ? found : -1;
    }
    for (int i = 0; i < pList->nItem; ++i) {
        if (!IsGap(pList, i) && Compare(mode, pList->item[i], sz) == 0)
            return i;
    }
    return -1;
}

bool Reserve(PYLIBSZLIST *ppList, std::int64_t need)
{
    if (need > std::numeric_limits<int>::max() - kHeader) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return false;
    }
    while ((*ppList)->cbFree < need) {
        PYLIBSZLIST grown = YLIBCSzListExpand(*ppList);
        if (!grown)
            return false;
        *ppList = grown;
    }
    return true;
}

std::int64_t StringCost(const YLIBSZLIST *pList, std::size_t len)
{
    const bool areaEmpty = pList->pLowest == pList->pEmpty + 1;
    return static_cast<std::int64_t>(len) + 1 + ((len == 0 && areaEmpty) ? 1 : 0);
}

char *StoreString(YLIBSZLIST *pList, const char *sz, std::size_t len)
{
    const std::int64_t cost = StringCost(pList, len);
    // The last guard of the block: a list whose counts lie never gets a
    // string written past its free bytes.
    if (cost > pList->cbFree) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    pList->pLowest -= cost;
    pList->cbFree -= static_cast<int>(cost);
    std::memcpy(pList->pLowest, sz, len);
    pList->pLowest[len] = '\0';
    // An empty string first in an empty area sits one byte below pEmpty.
    if (cost > static_cast<std::int64_t>(len) + 1)
        pList->pLowest[len + 1] = '\0';
    return pList->pLowest;
}

int Insert(PYLIBSZLIST *ppList, int idx, const char *sz)
{
    if (!ppList || !*ppList || !sz || idx < 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // The block may move below: keep our own copy of a string that lives in it.
    std::string own;
    if (InBlock(*ppList, sz)) {
        own = sz;
        sz = own.c_str();
    }
    YLIBSZLIST *list = *ppList;
    const int mode = list->sortMode;
    if (IsSortMode(mode)) {
        const int found = BinarySearch(list, mode, sz);
        idx = found >= 0 ? found : ~found;
    }
    const std::size_t len = std::strlen(sz);
    const std::int64_t slots = idx < list->nItem ? 1 : static_cast<std::int64_t>(idx) - list->nItem + 1;
    const std::int64_t need = StringCost(list, len) + slots * kSlot;
    if (!Reserve(ppList, need))
        return -1;
    list = *ppList;
    if (list->cbFree - StringCost(list, len) < slots * kSlot) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    char *copy = StoreString(list, sz, len);
    if (!copy)
        return -1;
    if (idx < list->nItem) {
        std::memmove(&list->item[idx + 1], &list->item[idx],
                     static_cast<std::size_t>(list->nItem - idx) * sizeof(char *));
        list->nItem += 1;
    } else {
        for (int i = list->nItem; i < idx; ++i)
            list->item[i] = list->pEmpty;
        list->nItem = idx + 1;
    }
    list->item[idx] = copy;
    list->cbFree -= static_cast<int>(slots * kSlot);
    return idx;
}

void DropGaps(YLIBSZLIST *pList)
{
    int kept = 0;
    for (int i = 0; i < pList->nItem; ++i) {
        if (!IsGap(pList, i))
            pList->item[kept++] = pList->item[i];
    }
    pList->cbFree += (pList->nItem - kept) * kSlot;
    // Freed slots hold no stale addresses (they are stored with the block).
    for (int i = kept; i < pList->nItem; ++i)
        pList->item[i] = nullptr;
    pList->nItem = kept;
}

namespace {
int CompareBytes(const void *a, const void *b)
{
    return std::strcmp(*static_cast<char *const *>(a), *static_cast<char *const *>(b));
}

int CompareCase(const void *a, const void *b)
{
    const char *x = *static_cast<char *const *>(a);
    const char *y = *static_cast<char *const *>(b);
    const int r = YLIBCUnicodeUTF8StrCaseCmp(x, y);
    // A text the compare cannot handle still needs a consistent place.
    return r == -2 ? std::strcmp(x, y) : r;
}
} // namespace

void SortItems(YLIBSZLIST *pList, int mode)
{
    if (pList->nItem < 2)
        return;
    std::qsort(pList->item, static_cast<std::size_t>(pList->nItem), sizeof(char *),
               mode == YLIB_SZLIST_SORT_CASE ? CompareCase : CompareBytes);
}

} // namespace ylib::szlist
