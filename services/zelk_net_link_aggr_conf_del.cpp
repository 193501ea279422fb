/*
 * Takes a bond's configuration apart: the first port gets the bond's settings, each named port is
 * released through SetSlave, and the bond's own file goes last. If a port fails, those already
 * changed are moved back from their saved copies and the bond's file stays.
 */
#include <unistd.h>
#include <vector>

#include "core/internal/ifname.h"
#include "core/internal/log.h"
#include "services/internal/linkaggr.h"
#include "zelk_net_linkaggr.h"

int ZELKNetLinkAggrConfDel(const ZELKNETLINKAGGR *pAggr)
{
    if (pAggr == nullptr || !ylib::IfnameSafe(pAggr->szName) || pAggr->nSlave < 0 ||
        pAggr->nSlave > ZELK_NET_LINKAGGR_SLAVES_MAX) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // All names are checked before the first file is touched; an empty slot is allowed and skipped
    // later.
    for (int i = 0; i < pAggr->nSlave; ++i)
        if (pAggr->szSlave[i][0] != '\0' && !ylib::IfnameSafe(pAggr->szSlave[i])) {
            YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
            return -1;
        }
    const std::string bond = ylib::linkaggr::Ifcfg(pAggr->szName);
    // Marks the ports whose saved copy was made by this run, as only those may be moved back.
    std::vector<bool> saved(static_cast<size_t>(pAggr->nSlave), false);
    bool ok = true;
    // The first port takes the bond's address settings back.
    if (pAggr->nSlave > 0 && pAggr->szSlave[0][0] != '\0' &&
        ylib::linkaggr::Copy(bond, ylib::linkaggr::Ifcfg(pAggr->szSlave[0])) != 0) {
        YLIB_SET_ERR(YLIB_ERR_COMMAND);
        ok = false;
    }
    for (int i = 0; ok && i < pAggr->nSlave; ++i) {
        if (pAggr->szSlave[i][0] == '\0')
            continue;
        bool madeCopy = false;
        ok = ylib::linkaggr::SetSlave(pAggr->szSlave[i], false, pAggr, madeCopy) == 0;
        // Recorded even when SetSlave failed, so a port that failed after its copy was made is
        // restored too.
        saved[static_cast<size_t>(i)] = madeCopy;
    }
    if (!ok) {
        for (int i = 0; i < pAggr->nSlave; ++i)
            if (saved[static_cast<size_t>(i)])
                ylib::linkaggr::Move(ylib::linkaggr::Saved(pAggr->szSlave[i]),
                                     ylib::linkaggr::Ifcfg(pAggr->szSlave[i]));
        return -1;
    }
    ::unlink(bond.c_str());
    return 0;
}
