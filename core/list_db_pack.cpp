/*
 * Makes a storable copy of a list, which the caller releases with free.
 */
#include <cstdlib>
#include <cstring>

#include "core/internal/list_db_form.h"
#include "core/internal/log.h"
#include "ylib_bdb.h"

using namespace ylib::listdb;

extern "C" void *YLIBCListDBPack(const YLIBSZLIST *pList, size_t cbSize)
{
    // Never read past the list's block, nor write offsets past the copy.
    if (pList == nullptr || cbSize == 0 || pList->nItem < 0 ||
        cbSize > static_cast<size_t>(pList->cbAlloc) || cbSize < item_at(pList->nItem)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    void *packed = std::malloc(cbSize);
    if (packed == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return nullptr;
    }
    std::memcpy(packed, pList, cbSize);
    // Pointers mean nothing once stored, so each becomes its distance from the list's start: with
    // the list at 0x1000, a string at 0x1040 is stored as 0x40. YLIBCListDBUnpack adds the new
    // block's address back.
    const auto base = reinterpret_cast<uintptr_t>(pList);
    set_field(packed, lowest_at(), reinterpret_cast<uintptr_t>(pList->pLowest) - base);
    set_field(packed, empty_at(), reinterpret_cast<uintptr_t>(pList->pEmpty) - base);
    for (int i = 0; i < pList->nItem; ++i)
        set_field(packed, item_at(i), reinterpret_cast<uintptr_t>(pList->item[i]) - base);
    return packed;
}
