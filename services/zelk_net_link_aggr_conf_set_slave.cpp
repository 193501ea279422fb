/*
 * Switches one port in or out of a bond through SetSlave, dropping its report of a saved copy.
 */
#include "services/internal/linkaggr.h"
#include "zelk_net_linkaggr.h"

int ZELKNetLinkAggrConfSetSlave(const char *szSlave, int blSlave, const ZELKNETLINKAGGR *pAggr)
{
    bool saved = false;
    return ylib::linkaggr::SetSlave(szSlave, blSlave != 0, pAggr, saved);
}
