/*
 * Builds the description of a bond from what the bonding driver shows: its ports, its mode and,
 * for 802.3ad, whether a partner answers. ZELKNetLinkAggrPhyGet lists the ports and
 * ZELKNetLinkAggrOptSlaveAdd puts them in sorted order. A return of 0 does not mean the bond
 * exists; the mode tells that.
 */
#include <cstring>
#include <string>

#include "core/internal/ifname.h"
#include "core/internal/log.h"
#include "services/internal/linkaggr.h"
#include "ylib_list.h"
#include "zelk_net_linkaggr.h"

namespace {

// The list is passed on by the address of this pointer, so the destructor frees whatever list it
// holds at the end.
struct ListOwner {
    PYLIBSZLIST list = YLIBCSzListAlloc(1024);
    ~ListOwner() { YLIBCSzListFree(list); }
};

// The mode of the first line of the driver's mode file.
int ModeOf(const std::string &line)
{
    struct Row {
        const char *text;
        int mode;
    };
    static const Row rows[] = {{"802.3ad 4", ZELK_NET_LINKAGGR_8023AD},
                               {"balance-alb 6", ZELK_NET_LINKAGGR_ALB},
                               {"active-backup 1", ZELK_NET_LINKAGGR_ACTIVE_BACKUP}};
    // Only the start of the line has to match, so text after the mode number does no harm.
    for (const Row &r : rows)
        if (line.compare(0, std::strlen(r.text), r.text) == 0)
            return r.mode;
    return ZELK_NET_LINKAGGR_NONE;
}

} // namespace

int ZELKNetLinkAggrGet(const char *szBond, ZELKNETLINKAGGR *pAggr)
{
    if (pAggr == nullptr || !ylib::IfnameSafe(szBond)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // ZELKNetLinkAggrSet compares whole structs with memcmp, so unused slots have to be zero.
    std::memset(pAggr, 0, sizeof(*pAggr));
    std::memcpy(pAggr->szName, szBond, std::strlen(szBond));
    ListOwner slaves;
    if (slaves.list == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    // No bonding folder: the bond does not exist, which is mode 0.
    if (ZELKNetLinkAggrPhyGet(szBond, &slaves.list) <= 0)
        return 0;
    for (int i = 0; i < slaves.list->nItem; ++i)
        if (ZELKNetLinkAggrOptSlaveAdd(pAggr, slaves.list->item[i]) != 0)
            return -1;

    std::string text;
    if (!ylib::linkaggr::ReadBonding(szBond, "mode", text))
        return -1;
    // Without a newline find gives npos, and substr then takes the whole text.
    const std::string line = text.substr(0, text.find('\n'));
    pAggr->mode = ModeOf(line);
    // An unknown mode is logged but still returns 0, with the mode left at ZELK_NET_LINKAGGR_NONE
    // and the ports filled in.
    if (pAggr->mode == ZELK_NET_LINKAGGR_NONE)
        YLOG_ERR("Non-supported bonding mode [%s]", line.c_str());
    // In the other modes blNoPartner stays 0 from the memset.
    if (pAggr->mode == ZELK_NET_LINKAGGR_8023AD)
        pAggr->blNoPartner = BlZELKNetLinkAggrHasPartner(pAggr) ? 0 : 1;
    return 0;
}
