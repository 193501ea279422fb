/*
 * Holds the building blocks for changing a network bond: it checks a request, names the ifcfg
 * files, copies and moves them, reads the driver's state and rewrites one port's file. SetSlave
 * ties most of them together: it collects keys to set and to remove, keeps a ".saved" copy, and
 * only then edits the file. Failures in SetSlave and ReadBonding come back with the library's
 * error state set.
 */
#include "services/internal/linkaggr.h"

#include <cstring>
#include <fcntl.h>
#include <set>
#include <string_view>

#include "core/internal/fd.h"
#include "core/internal/fd_io.h"
#include "core/internal/ifname.h"
#include "core/internal/log.h"
#include "core/internal/rc_script.h"
#include "ylib_file.h"

namespace ylib::linkaggr {

std::string Ifcfg(const char *szName)
{
    return std::string("/etc/sysconfig/network-scripts/ifcfg-") + szName;
}

std::string Saved(const char *szName) { return Ifcfg(szName) + ".saved"; }

int Copy(const std::string &from, const std::string &to)
{
    return ylib::rc::RunProgram("/bin/cp", {"-f", from.c_str(), to.c_str()});
}

int Move(const std::string &from, const std::string &to)
{
    return ylib::rc::RunProgram("/bin/mv", {"-f", from.c_str(), to.c_str()});
}

// The value is one shell word with blanks inside, so the quotes belong to the string and must
// reach the file. A mode without bonding gives nullptr, which the caller has to test for.
const char *BondingOpts(int mode)
{
    switch (mode) {
    case ZELK_NET_LINKAGGR_8023AD:
        return "\"mode=4 use_carrier=0 miimon=100 updelay=100 lacp_rate=fast\"";
    case ZELK_NET_LINKAGGR_ALB:
        return "\"mode=balance-alb use_carrier=0 miimon=100 updelay=100\"";
    case ZELK_NET_LINKAGGR_ACTIVE_BACKUP:
        return "\"mode=active-backup use_carrier=0 miimon=100 updelay=100 primary=eth0\"";
    default:
        return nullptr;
    }
}

bool RequestValid(const ZELKNETLINKAGGR &aggr)
{
    if (!ylib::IfnameSafe(aggr.szName) || aggr.mode < 0 || aggr.mode > 3)
        return false;
    // Without bonding the slave list has no meaning, so neither its count nor its names are looked
    // at.
    if (aggr.mode == ZELK_NET_LINKAGGR_NONE)
        return true;
    // The count is checked before the loop because it bounds the index into szSlave.
    if (aggr.nSlave < 2 || aggr.nSlave > ZELK_NET_LINKAGGR_SLAVES_MAX)
        return false;
    // The set holds views into the request itself, which outlives it. A failed insert means that
    // the name was listed before.
    std::set<std::string_view> seen;
    for (int i = 0; i < aggr.nSlave; ++i) {
        const char *slave = aggr.szSlave[i];
        if (!ylib::IfnameSafe(slave) || std::strcmp(slave, aggr.szName) == 0 ||
            !seen.insert(std::string_view(slave, ::strnlen(slave, 16))).second)
            return false;
    }
    return true;
}

// Takes the pointer by reference because the hash call is given its address: if that call changes
// it, the owner, such as KeyHashes, sees the new value.
bool Put(PYLIBSZHASH &hash, const char *key, const char *value)
{
    return YLIBCSzHashSetValue(&hash, key, value) >= 0;
}

bool ReadBonding(const char *szBond, const char *file, std::string &text)
{
    const std::string path = std::string("/sys/class/net/") + szBond + "/bonding/" + file;
    ylib::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return false;
    }
    if (!ylib::ReadAll(fd.Get(), text)) {
        YLIB_SET_ERR(YLIB_ERR_READ);
        return false;
    }
    return true;
}

int SetSlave(const char *szSlave, bool blSlave, const ZELKNETLINKAGGR *pAggr, bool &saved)
{
    // Cleared before any check, so each early return tells the caller that there is no copy to
    // move back.
    saved = false;
    if (szSlave == nullptr || (blSlave && pAggr == nullptr) || !ylib::IfnameSafe(szSlave) ||
        (blSlave && !ylib::IfnameSafe(pAggr->szName))) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    KeyHashes h;
    if (!h.Valid()) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    const std::string path = Ifcfg(szSlave);
    bool ok = Put(h.set, "DEVICE", szSlave);
    if (blSlave) {
        // A port in a bond keeps no address of its own: the address keys go, and MASTER names the
        // bond. The && chain stops storing keys at the first failure.
        ok = ok && Put(h.set, "BOOTPROTO", "none") && Put(h.set, "USERCTL", "no") &&
             Put(h.set, "MASTER", pAggr->szName) && Put(h.set, "SLAVE", "yes");
        for (const char *key : {"IPADDR", "NETMASK", "NETWORK", "BROADCAST"})
            ok = ok && Put(h.remove, key, "");
    } else {
        ok = ok && ZELKNetIfcfgBootProtoFix(path.c_str(), &h.set) == 0;
        for (const char *key : {"USERCTL", "BONDING_OPTS", "MASTER", "SLAVE"})
            ok = ok && Put(h.remove, key, "");
    }
    if (!ok) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    // The copy is the port's undo (and, once a bond is removed, the only
    // copy of its address settings): a port is rewritten only once its copy
    // is whole, and a copy that did not end well is no copy.
    if (Copy(path, Saved(szSlave)) != 0) {
        YLOG_ERR("Failed to keep a copy of %s", path.c_str());
        YLIB_SET_ERR(YLIB_ERR_COMMAND);
        return -1;
    }
    // Set before the rewrite, so that a failed write still leaves the caller knowing that the copy
    // can be moved back.
    saved = true;
    return YLIBCFileSetKeys(path.c_str(), h.set, h.remove, "%s=%s\n") < 0 ? -1 : 0;
}

} // namespace ylib::linkaggr
