// A scoped run of one module's plug-in event, as the operations that tell
// plug-ins of a change use it: the event's scripts found once, the
// arguments set anew before each action, the caller's error state in force
// after every step (the plug-ins report through the log only), and the run
// ended once when the owner goes, on every path.
#pragma once

#include "core/internal/error_keep.h"
#include "ylib_plugin.h"

namespace ylib::plugin {

class ScopedRun {
public:
    ScopedRun() = default;
    ~ScopedRun() { Exit(); }
    ScopedRun(const ScopedRun &) = delete;
    ScopedRun &operator=(const ScopedRun &) = delete;

    // What a failed ZELKPluginInit leaves: the caller's error state, or
    // the plug-in layer's code for an operation that fails with it.
    enum class OnInitFailure { KeepState, Report };

    // ZELKPluginInit of the event. false when no plug-in can be run (the
    // actions then do nothing).
    bool Init(const char *module, const char *event,
              OnInitFailure onFailure = OnInitFailure::KeepState)
    {
        ErrorStateKeeper keep;
        if (ZELKPluginInit(module, event, &ctx_) == 0)
            return true;
        ctx_.initialised = 0;
        if (onFailure == OnInitFailure::Report)
            keep.Forget();
        return false;
    }
    bool Ready() const { return ctx_.initialised == 1; }

    // setArgs(&ctx) sets the action's arguments (0, or -1), then the action
    // (ZELK_PLUGIN_ACTION_PRE or _POST) runs. true when both worked; false
    // too when the run was never made ready.
    template <typename SetArgs>
    bool Action(int type, SetArgs &&setArgs)
    {
        const ErrorStateKeeper keep;
        if (!Ready())
            return false;
        return setArgs(&ctx_) == 0 && ZELKPluginAction(type, &ctx_) == 0;
    }

    // Ends the run (again harmless). true when ZELKPluginExit did.
    bool Exit()
    {
        const ErrorStateKeeper keep;
        return ZELKPluginExit(&ctx_) == 0;
    }

    PLUGIN_COMMON_DATA *Data() { return &ctx_; }

private:
    PLUGIN_COMMON_DATA ctx_{};
};

}  // namespace ylib::plugin
