#include <cstring>
#include <unistd.h>
#include <vector>

#include "core/internal/error_keep.h"
#include "core/internal/ifname.h"
#include "core/internal/log.h"
#include "services/internal/linkaggr.h"
#include "ylib_file.h"
#include "zelk_net_linkaggr.h"

namespace {

bool WriteBondFile(const ZELKNETLINKAGGR &aggr, const std::string &path)
{
    ylib::linkaggr::KeyHashes h;
    if (!h.Valid()) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return false;
    }
    using ylib::linkaggr::Put;
    const bool filled = Put(h.set, "DEVICE", aggr.szName) && Put(h.set, "ONBOOT", "yes") &&
                        Put(h.set, "USERCTL", "no") &&
                        Put(h.set, "BONDING_OPTS", ylib::linkaggr::BondingOpts(aggr.mode)) &&
                        ZELKNetIfcfgBootProtoFix(path.c_str(), &h.set) == 0 &&
                        Put(h.remove, "MASTER", "") && Put(h.remove, "SLAVE", "");
    if (!filled) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return false;
    }
    return YLIBCFileSetKeys(path.c_str(), h.set, h.remove, "%s=%s\n") >= 0;
}

// Whether the port's file already makes it a slave of the bond, whose file
// is there: the port's own address settings then live in the bond's file
// alone, which a write repeated after a kill must keep.
bool AlreadySlaveOf(const char *szSlave, const char *szBond, const std::string &bond)
{
    const ylib::ErrorStateKeeper keep;
    if (::access(bond.c_str(), F_OK) != 0)
        return false;
    const std::string port = ylib::linkaggr::Ifcfg(szSlave);
    char master[32] = "", slave[8] = "";
    return YLIBCFileGetKeyValue(port.c_str(), "MASTER", master, sizeof master, 0) > 0 &&
           std::strcmp(master, szBond) == 0 &&
           YLIBCFileGetKeyValue(port.c_str(), "SLAVE", slave, sizeof slave, 0) > 0 &&
           std::strcmp(slave, "yes") == 0;
}

} // namespace

int ZELKNetLinkAggrIfcfgWrite(const ZELKNETLINKAGGR *pAggr)
{
    if (pAggr == nullptr || !ylib::IfnameSafe(pAggr->szName) || pAggr->nSlave < 2 ||
        pAggr->nSlave > ZELK_NET_LINKAGGR_SLAVES_MAX ||
        ylib::linkaggr::BondingOpts(pAggr->mode) == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    for (int i = 0; i < pAggr->nSlave; ++i)
        if (!ylib::IfnameSafe(pAggr->szSlave[i])) {
            YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
            return -1;
        }
    const std::string bond = ylib::linkaggr::Ifcfg(pAggr->szName);
    // The bond takes over the first port's address settings, unless an
    // earlier run moved them there already.
    // A copy that did not end well (cp killed or refused) may have left the
    // bond's file cut short or empty: written on, the bond would take no
    // address at all and the port's own would be dropped below.
    if (!AlreadySlaveOf(pAggr->szSlave[0], pAggr->szName, bond) &&
        ylib::linkaggr::Copy(ylib::linkaggr::Ifcfg(pAggr->szSlave[0]), bond) != 0) {
        YLOG_ERR("Failed to copy the address settings of %s to %s", pAggr->szSlave[0],
                 pAggr->szName);
        ::unlink(bond.c_str());
        YLIB_SET_ERR(YLIB_ERR_COMMAND);
        return -1;
    }

    std::vector<bool> saved(static_cast<size_t>(pAggr->nSlave), false);
    bool ok = WriteBondFile(*pAggr, bond);
    for (int i = 0; ok && i < pAggr->nSlave; ++i) {
        bool madeCopy = false;
        ok = ylib::linkaggr::SetSlave(pAggr->szSlave[i], true, pAggr, madeCopy) == 0;
        saved[static_cast<size_t>(i)] = madeCopy;
    }
    for (int i = 0; i < pAggr->nSlave; ++i) {
        const char *slave = pAggr->szSlave[i];
        if (ok)
            ::unlink(ylib::linkaggr::Saved(slave).c_str());
        else if (saved[static_cast<size_t>(i)])
            // Only copies this run made: an older ".saved" is no undo of it.
            ylib::linkaggr::Move(ylib::linkaggr::Saved(slave), ylib::linkaggr::Ifcfg(slave));
    }
    if (!ok) {
        ::unlink(bond.c_str());
        return -1;
    }
    return 0;
}
