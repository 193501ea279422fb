/*
 * Splits the bonding driver's list of a bond's ports into the caller's list, which must be
 * allocated beforehand.
 */
#include <string>

#include "core/internal/ifname.h"
#include "core/internal/log.h"
#include "services/internal/linkaggr.h"
#include "ylib_string.h"
#include "zelk_net_linkaggr.h"

int ZELKNetLinkAggrPhyGet(const char *szBond, PYLIBSZLIST *ppList)
{
    if (ppList == nullptr || *ppList == nullptr || !ylib::IfnameSafe(szBond)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    std::string text;
    // A failed read gives -1, which ZELKNetLinkAggrGet takes as no bond.
    if (!ylib::linkaggr::ReadBonding(szBond, "slaves", text))
        return -1;
    return YLIBCStrTok(text.c_str(), " \t\n", ppList);
}
