/*
 * Copies each record of a table into a hash that the caller has already allocated. Storing a value
 * may replace the hash, so the caller must go on with *ppHash afterwards, on failure too.
 */
#include <string>

#include "accounts/internal/id_table.h"
#include "core/internal/log.h"
#include "zelk_group.h"

extern "C" int GroupDBLoadHash(PYLIBBDB pTable, PYLIBSZHASH *ppHash)
{
    if (pTable == nullptr || ppHash == nullptr || *ppHash == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    return zelk::user::WalkTable(pTable, [ppHash](const std::string &key, const std::string &value) {
        if (YLIBCSzHashSetValue(ppHash, key.c_str(), value.c_str()) >= 0)
            return 0;
        YLOG_ERR("YLIBCSzHashSetValue(%s) failed. zelkerr=0x%04X", key.c_str(), YLIBCErrorGetCode());
        return -1;
    });
}
