#include <syslog.h>

#include "core/internal/error_keep.h"
#include "core/internal/log.h"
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
        if (held_)
            YLIBCFileUnlock(YLIB_LOCK_SRVMGR);
        held_ = false;
    }

private:
    bool held_;
};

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

void SetServicePluginArgs(SERVICE_PLUGIN_DATA &data)
{
    PLUGIN_COMMON_DATA *ctx = &data.plugin;
    ZELKPluginSetArgInt(ctx, "SERVICE_IP_CHANGE", (data.event & ZELK_SERVICE_EVENT_IP) ? 1 : 0);
    ZELKPluginSetArgInt(ctx, "SERVICE_HOSTNAME_CHANGE", (data.event & ZELK_SERVICE_EVENT_HOSTNAME) ? 1 : 0);
    ZELKPluginSetArgInt(ctx, "SERVICE_MTU_CHANGE", (data.event & ZELK_SERVICE_EVENT_MTU) ? 1 : 0);
    ZELKPluginSetArgInt(ctx, "SERVICE_DAEMON_ACTION", data.action);
    ZELKPluginSetArgInt(ctx, "RESULT", data.result);
}

int WalkServices(uint32_t mask, int action)
{
    if (action < ZELK_SERVICE_STOP || action > ZELK_SERVICE_RELOAD)
        return 0;
    const bool group = (mask & ZELK_SERVICE_SURV_GROUP) != 0;
    uint32_t result = 0;
    for (const ylib::netsvc::ServiceRow &row : ylib::netsvc::ServiceRows()) {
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
    int result = 0;
    bool pluginReady = true;
    if (pEvent != nullptr) {
        if (ZELKPluginInit("service", "service", &data.plugin) != 0) {
            YLOG_ERR("Fail to do plugin init[0x%04X %s:%d]", YLIBCErrorGetCode(), YLIBCErrorGetFile(),
                     YLIBCErrorGetLine());
            pluginReady = false;
            result = -1;
        } else {
            data.event = pEvent->event;
            data.action = action;
            data.result = 0;
            SetServicePluginArgs(data);
            if (ZELKPluginAction(ZELK_PLUGIN_ACTION_PRE, &data.plugin) != 0)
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
        ylib::ErrorStateKeeper keep;
        data.result = result;
        if (pluginReady)
            ZELKPluginSetArgInt(&data.plugin, "RESULT", result);
        if (ZELKPluginAction(ZELK_PLUGIN_ACTION_POST, &data.plugin) != 0)
            YLOG_ERR("Fail to execute service plugin (POST)");
        if (ZELKPluginExit(&data.plugin) != 0)
            YLOG_ERR("Fail to do plugin exit[0x%04X %s:%d]", YLIBCErrorGetCode(), YLIBCErrorGetFile(),
                     YLIBCErrorGetLine());
    }
    return result;
}
