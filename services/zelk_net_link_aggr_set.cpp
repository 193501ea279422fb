#include <cerrno>
#include <cstring>
#include <optional>
#include <unistd.h>
#include <vector>

#include "core/internal/log.h"
#include "core/internal/plugin_run.h"
#include "services/internal/linkaggr.h"
#include "ylib_plugin.h"
#include "ylib_proc.h"
#include "zelk_net_linkaggr.h"

namespace {

enum class Action { Create, Change, Remove };

const char *ErrFileOf()
{
    const char *sz = YLIBCErrorGetFile();
    return sz ? sz : "";
}

// "/etc/rc.network" with the word, the bond and its slaves as separate
// arguments, waited for; its status is not used.
void RunNetwork(const char *szWord, const ZELKNETLINKAGGR &aggr)
{
    std::vector<const char *> argv{ZELK_NET_RC_NETWORK, szWord, aggr.szName};
    for (int i = 0; i < aggr.nSlave; ++i)
        argv.push_back(aggr.szSlave[i]);
    argv.push_back(nullptr);
    YLIBCProcExecArgv(ZELK_NET_RC_NETWORK, const_cast<char *const *>(argv.data()), 1);
}

// Whether the bonding driver shows the bond as the change left its files:
// gone, or in the mode asked for with the ports asked for (in any order).
// The network script's own status is not used, so this is how a script
// whose helpers died part way (a port left out, the bond left up) is told:
// the next change reads the bond from the driver, and would take such a
// half state for the bond. Without the driver loaded there is nothing to
// ask, and the files alone stand.
bool DriverShows(const ZELKNETLINKAGGR &wanted)
{
    if (::access("/sys/class/net/bonding_masters", F_OK) != 0)
        return true;
    ZELKNETLINKAGGR shown;
    if (ZELKNetLinkAggrGet(wanted.szName, &shown) != 0)
        return false;
    if (shown.mode != wanted.mode)
        return false;
    if (wanted.mode == ZELK_NET_LINKAGGR_NONE)
        return true;
    if (shown.nSlave != wanted.nSlave)
        return false;
    for (int i = 0; i < wanted.nSlave; ++i)
        if (ZELKNetLinkAggrOptSlaveFind(&shown, wanted.szSlave[i]) < 0)
            return false;
    return true;
}

// The "net" plug-ins of a bond that is made or removed: told before and
// after, and never able to change the error state the caller sees.
class NetPlugins {
public:
    void Pre(int action, const ZELKNETLINKAGGR &aggr)
    {
        run_.Init("net", ZELK_NET_PLUGIN_EVENT);
        if (!Run(ZELK_PLUGIN_ACTION_PRE, action, aggr, 0))
            YLOG_ERR("Fail to execute net plugin (PRE) [0x%04X %s:%d]", YLIBCErrorGetCode(),
                     ErrFileOf(), YLIBCErrorGetLine());
    }
    void Post(int action, const ZELKNETLINKAGGR &aggr, int result)
    {
        if (run_.Ready() && !Run(ZELK_PLUGIN_ACTION_POST, action, aggr, result))
            YLOG_ERR("Fail to execute net plugin (POST) [0x%04X %s:%d]", YLIBCErrorGetCode(),
                     ErrFileOf(), YLIBCErrorGetLine());
    }

private:
    bool Run(int type, int action, const ZELKNETLINKAGGR &aggr, int result)
    {
        return run_.Action(type, [&](PLUGIN_COMMON_DATA *ctx) {
            return ZELKNetLinkAggrPluginArgSet(ctx, action, &aggr, result);
        });
    }

    ylib::plugin::ScopedRun run_;
};

} // namespace

int ZELKNetLinkAggrSet(ZELKNETLINKAGGR *pAggr)
{
    // The whole request is checked before the network stops: an invalid
    // one changes and restarts nothing.
    if (pAggr == nullptr || !ylib::linkaggr::RequestValid(*pAggr)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    namespace la = ylib::linkaggr;
    ZELKNETLINKAGGR current;
    const std::optional<la::Pending> pending = la::ReadPending(pAggr->szName);
    if (pending) {
        // A change of this bond was killed between stopping the network and
        // starting it again: its files go back, and what the driver showed
        // before it is the state this change starts from.
        if (!la::RestorePending(*pending)) {
            YLIB_SET_ERR(YLIB_ERR_WRITE);
            return -1;
        }
        current = pending->current;
    } else if (ZELKNetLinkAggrGet(pAggr->szName, &current) != 0) {
        return -1;
    }
    // Nothing to change; a network the killed change stopped runs again.
    auto unchanged = [&](const ZELKNETLINKAGGR &shown) {
        if (pending) {
            RunNetwork("start", shown);
            if (!DriverShows(shown)) {
                YLOG_ERR("The network did not bring %s up as its files say", pAggr->szName);
                YLIB_SET_ERR(YLIB_ERR_COMMAND);
                return -1;
            }
            la::RemovePending(pAggr->szName);
        }
        return 0;
    };
    Action action;
    if (pAggr->mode != ZELK_NET_LINKAGGR_NONE) {
        if (current.mode == ZELK_NET_LINKAGGR_NONE) {
            action = Action::Create;
        } else {
            if (std::memcmp(pAggr, &current, sizeof(current)) == 0)
                return unchanged(current);
            action = Action::Change;
        }
    } else {
        if (current.mode == ZELK_NET_LINKAGGR_NONE)
            return unchanged(*pAggr);
        action = Action::Remove;
        pAggr->nSlave = current.nSlave;
        std::memcpy(pAggr->szSlave, current.szSlave, sizeof(current.szSlave));
    }
    if (!la::WritePending(current, *pAggr)) {
        YLOG_ERR("Failed to record the change of %s before it", pAggr->szName);
        YLIB_SET_ERR(YLIB_ERR_WRITE);
        return -1;
    }
    const int plugAction = action == Action::Create ? ZELK_NET_LINKAGGR_PLUGIN_CREATE
                                                    : ZELK_NET_LINKAGGR_PLUGIN_REMOVE;
    NetPlugins plugins;
    if (action != Action::Change)
        plugins.Pre(plugAction, *pAggr);
    RunNetwork("stop", *pAggr);
    int result;
    switch (action) {
    case Action::Remove:
        result = ZELKNetLinkAggrConfDel(pAggr);
        break;
    case Action::Create:
        result = ZELKNetLinkAggrIfcfgWrite(pAggr);
        break;
    default:
        // The old bond's files undone part way are no ground for the new
        // one: the change fails, and its record puts every file back. A
        // bond the driver shows but no file of its own describes (one an
        // older firmware set up) has no files to undo.
        result = ::access(la::Ifcfg(current.szName).c_str(), F_OK) == 0 || errno != ENOENT
                     ? ZELKNetLinkAggrConfDel(&current)
                     : 0;
        if (result == 0)
            result = ZELKNetLinkAggrIfcfgWrite(pAggr);
        break;
    }
    RunNetwork("start", *pAggr);
    ZELKNETLINKAGGR wanted = *pAggr;
    if (action == Action::Remove)
        wanted.mode = ZELK_NET_LINKAGGR_NONE;
    if (result == 0 && !DriverShows(wanted)) {
        YLOG_ERR("The network did not bring %s up as its files say", pAggr->szName);
        YLIB_SET_ERR(YLIB_ERR_COMMAND);
        result = -1;
    }
    // A change that failed part way (a helper that died, a file not
    // written) keeps its record: the next change of the bond puts every
    // file back as it was before and starts from there.
    if (result == 0)
        la::RemovePending(pAggr->szName);
    if (action != Action::Change)
        plugins.Post(plugAction, *pAggr, result);
    return result;
}
