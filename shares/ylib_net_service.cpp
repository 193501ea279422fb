/*
 * Runs one action over the services picked by a bit mask and returns the bits the service rows
 * report as done, or -1. The work happens under the service manager lock. When the caller passes
 * an event, plug-ins run before the services (PRE) and after them (POST), and the event widens the
 * mask in between. The lock is given up before POST, so those plug-ins run without it.
 */
#include <syslog.h>

#include "core/internal/log.h"
#include "core/internal/plugin_run.h"
#include "shares/internal/net_service.h"
#include "ylib_lock.h"
#include "ylib_plugin.h"
#include "zelk_service.h"

namespace {

// The "srvmgr" lock, released on every path once taken.
class ServiceManagerLock {
public:
    ServiceManagerLock() : held_(YLIBCFileLock(YLIB_LOCK_SRVMGR | YLIB_LOCK_EX | YLIB_LOCK_NB, 5) == 0) {}
    ~ServiceManagerLock() { Release(); }
    ServiceManagerLock(const ServiceManagerLock &) = delete;
    ServiceManagerLock &operator=(const ServiceManagerLock &) = delete;
    bool Held() const { return held_; }
    void Release()
    {
        // Release runs twice on a normal call, once by hand before POST and once from the
        // destructor; held_ makes the second a no-op.
        if (held_)
            YLIBCFileUnlock(YLIB_LOCK_SRVMGR);
        held_ = false;
    }

private:
    bool held_;
};

// Event bits only add to the mask. A mask of 0 with just the IP event becomes
// ZELK_SERVICE_WIDEN_IP, which is why YLIBNetService accepts a zero mask when an event is set.
uint32_t WidenedMask(uint32_t mask, int event)
{
    if (event & ZELK_SERVICE_EVENT_IP)
        mask |= ZELK_SERVICE_WIDEN_IP;
    if (event & ZELK_SERVICE_EVENT_HOSTNAME)
        mask |= ZELK_SERVICE_WIDEN_HOSTNAME;
    if (event & ZELK_SERVICE_EVENT_MTU)
        mask |= ZELK_SERVICE_WIDEN_MTU;
    return mask;
}

// Each argument's failure is the plug-ins' loss only: the action runs.
int SetServicePluginArgs(PLUGIN_COMMON_DATA *ctx, const SERVICE_PLUGIN_DATA &data)
{
    ZELKPluginSetArgInt(ctx, "SERVICE_IP_CHANGE", (data.event & ZELK_SERVICE_EVENT_IP) ? 1 : 0);
    ZELKPluginSetArgInt(ctx, "SERVICE_HOSTNAME_CHANGE", (data.event & ZELK_SERVICE_EVENT_HOSTNAME) ? 1 : 0);
    ZELKPluginSetArgInt(ctx, "SERVICE_MTU_CHANGE", (data.event & ZELK_SERVICE_EVENT_MTU) ? 1 : 0);
    ZELKPluginSetArgInt(ctx, "SERVICE_DAEMON_ACTION", data.action);
    ZELKPluginSetArgInt(ctx, "RESULT", data.result);
    return 0;
}

int WalkServices(uint32_t mask, int action)
{
    // An action out of range touches no service and gives 0, not an error. The test relies on STOP
    // being the lowest action value and RELOAD the highest.
    if (action < ZELK_SERVICE_STOP || action > ZELK_SERVICE_RELOAD)
        return 0;
    const bool group = (mask & ZELK_SERVICE_SURV_GROUP) != 0;
    uint32_t result = 0;
    for (const ylib::netsvc::ServiceRow &row : ylib::netsvc::ServiceRows()) {
        // A row that yields to the group is skipped when the group bit is set, even if its own bit
        // was asked for.
        if ((mask & row.bit) == 0 || (row.yieldsToGroup && group))
            continue;
        result |= row.act(action);
    }
    // The highest done bit is 0x10000000: the mask always fits a
    // non-negative int.
    return static_cast<int>(result);
}

} // namespace

int YLIBNetService(uint32_t mask, int action, PSERVICE_PLUGIN_DATA pEvent)
{
    if (mask == 0 && (pEvent == nullptr || pEvent->event == 0)) {
        syslog(LOG_ERR, "%s(%d):  bad parameter", "YLIBNetService", 128);
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ServiceManagerLock lock;
    if (!lock.Held()) {
        syslog(LOG_ERR, "%s(%d): lock failed", "YLIBNetService", 133);
        return -1;
    }

    SERVICE_PLUGIN_DATA data{};
    ylib::plugin::ScopedRun run;
    // data is captured by reference, so the same lambda hands PRE a result of 0 and POST the final
    // one.
    const auto setArgs = [&data](PLUGIN_COMMON_DATA *ctx) { return SetServicePluginArgs(ctx, data); };
    int result = 0;
    bool pluginReady = true;
    if (pEvent != nullptr) {
        // A run that cannot start fails the call with the plug-in layer's code.
        if (!run.Init("service", "service", ylib::plugin::ScopedRun::OnInitFailure::Report)) {
            YLOG_ERR("Fail to do plugin init[0x%04X %s:%d]", YLIBCErrorGetCode(), YLIBCErrorGetFile(),
                     YLIBCErrorGetLine());
            pluginReady = false;
            result = -1;
        } else {
            data.event = pEvent->event;
            data.action = action;
            data.result = 0;
            // A failed PRE is only logged; the services are still acted on.
            if (!run.Action(ZELK_PLUGIN_ACTION_PRE, setArgs))
                YLOG_ERR("Fail to execute service plugin (PRE)");
            mask = WidenedMask(mask, pEvent->event);
        }
    }
    if (pluginReady)
        result = WalkServices(mask, action);
    lock.Release();

    if (pEvent != nullptr) {
        // Plug-ins report through the log only: the caller sees the error
        // state the work left.
        data.result = result;
        if (!run.Action(ZELK_PLUGIN_ACTION_POST, setArgs))
            YLOG_ERR("Fail to execute service plugin (POST)");
        if (!run.Exit())
            YLOG_ERR("Fail to do plugin exit[0x%04X %s:%d]", YLIBCErrorGetCode(), YLIBCErrorGetFile(),
                     YLIBCErrorGetLine());
    }
    return result;
}
