/*
 * Packs a list and stores it under the key made from its name; the list itself is not changed.
 */
#include <cstdlib>
#include <memory>

#include "core/internal/list_db_key.h"
#include "core/internal/log.h"
#include "ylib_bdb.h"

extern "C" int YLIBCListDBSet1(PYLIBBDB pDb, const char *szName, const YLIBSZLIST *pList,
                               int blPrefix)
{
    if (pDb == nullptr || szName == nullptr || pList == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const auto key = ylib::listdb::key_of(szName, blPrefix != 0);
    if (!key)
        return -1;
    // The whole allocated block is stored, free room included, because YLIBCListDBUnpack refuses a
    // record whose size differs from its cbAlloc.
    std::unique_ptr<void, decltype(&std::free)> packed(
        YLIBCListDBPack(pList, static_cast<size_t>(pList->cbAlloc)), &std::free);
    if (!packed)
        return -1;
    if (YLIBCBdbSet(pDb, key->c_str(), key->size() + 1, packed.get(),
                    static_cast<size_t>(pList->cbAlloc)) != 0)
        return -1;
    return 0;
}
