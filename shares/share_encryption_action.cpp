/*
 * Entry point for the actions on an encrypted share: it clears the error state, checks the
 * request, then hands it to the function for that action. Lock and unlock are wrapped in plug-in
 * runs: the EncryptionPlugins constructor works out the share's path and makes the PRE run, the
 * action follows, and Finish makes the POST run with the action's result. Other actions go
 * straight to RunEncryptionAction. The wrapper keeps a reference to the request, so the request
 * must outlive it.
 */
#include <cstring>
#include <string>

#include "core/internal/error_keep.h"
#include "core/internal/log.h"
#include "core/internal/plugin_run.h"
#include "shares/internal/share_encryption.h"
#include "shares/share_db.h"
#include "ylib_plugin.h"
#include "zelk_share.h"

namespace {

// The plug-ins of the lock and the unlock: told before and after, with the
// action's result, and never able to change what the caller sees.
class EncryptionPlugins {
public:
    EncryptionPlugins(const ZELKSHAREENC &req, unsigned int action) : req_(req), action_(action)
    {
        // The path is fixed before the action starts, so the PRE and POST runs are given the same
        // SHARE_PATH. A path in the request wins; the share is looked up by name only without one.
        std::string path;
        if (req.pShare != nullptr && req.pShare->szPath != nullptr && req.pShare->szPath[0] != '\0') {
            path = req.pShare->szPath;
        } else {
            PZELKSHARE raw = nullptr;
            if (ZELKShareGet(req.szName, &raw) != 0) {
                ZELKShareFree(raw);
                YLOG_ERR("ZELKShareGet(%s) failed, zelkerr=0x%04X", req.szName,
                         YLIBCErrorGetCode());
                return;
            }
            zelk::share::ShareBlock owned(raw);
            path = owned->szPath != nullptr ? owned->szPath : "";
        }
        path_ = path.substr(0, 4095);
        if (!run_.Init("share", "share_encryption_action")) {
            YLOG_ERR("Fail to do plugin init[0x%04X %s:%d]", YLIBCErrorGetCode(),
                     YLIBCErrorGetFile(), YLIBCErrorGetLine());
            return;
        }
        // Set before the PRE run, so a plug-in failing there is logged and the action still goes
        // ahead; a failed lookup or Init has returned earlier and leaves it false.
        ready_ = true;
        if (!Run(ZELK_PLUGIN_ACTION_PRE, 0)) YLOG_ERR("Fail to execute share plugin (PRE)");
    }
    EncryptionPlugins(const EncryptionPlugins &) = delete;
    EncryptionPlugins &operator=(const EncryptionPlugins &) = delete;

    bool Ready() const { return ready_; }

    void Finish(int result)
    {
        if (!Run(ZELK_PLUGIN_ACTION_POST, result)) YLOG_ERR("Fail to execute share plugin (POST)");
        if (!run_.Exit())
            YLOG_ERR("Fail to do plugin exit[0x%04X %s:%d]", YLIBCErrorGetCode(),
                     YLIBCErrorGetFile(), YLIBCErrorGetLine());
    }

private:
    // Hands the plug-ins their four arguments; the first one that cannot be set ends the chain and
    // gives -1. The PRE run carries RESULT 0, as no result exists yet.
    bool Run(int type, int result)
    {
        return run_.Action(type, [&](PLUGIN_COMMON_DATA *ctx) {
            return ZELKPluginSetArg(ctx, "SHARE_NAME", req_.szName) != 0 ||
                           ZELKPluginSetArg(ctx, "SHARE_PATH", path_.c_str()) != 0 ||
                           ZELKPluginSetArg(ctx, "ENC_ACTION", action_ == ZELK_SHARE_ENC_LOCK
                                                                   ? "encrypt"
                                                                   : "decrypt") != 0 ||
                           ZELKPluginSetArgInt(ctx, "RESULT", result) != 0
                       ? -1
                       : 0;
        });
    }

    const ZELKSHAREENC &req_;
    unsigned int action_;
    std::string path_;
    ylib::plugin::ScopedRun run_;
    bool ready_ = false;
};

int RunEncryptionAction(unsigned int action, ZELKSHAREENC &req)
{
    namespace enc = zelk::share::enc;
    switch (action) {
    case ZELK_SHARE_ENC_LOCK: return enc::Lock(req);
    case ZELK_SHARE_ENC_UNLOCK: return enc::Unlock(req);
    case ZELK_SHARE_ENC_KEY_SAVE: return enc::KeySave(req);
    case ZELK_SHARE_ENC_KEY_CHECK: return enc::KeyVerify(req);
    case ZELK_SHARE_ENC_EXPORT: return enc::KeyExport(req);
    case ZELK_SHARE_ENC_LOWER: return ZELKShareEncryptionPathGet(&req);
    case ZELK_SHARE_ENC_RENAME: return enc::KeyRename(req);
    case ZELK_SHARE_ENC_CLEANUP: return enc::CleanUp(req);
    default:
        YLOG_ERR("Unknown action: %d", static_cast<int>(action));
        YLIB_SET_ERR(YLIB_ERR_GENERIC);
        return -1;
    }
}

}  // namespace

extern "C" int ZELKShareEncryptionAction(unsigned int action, PZELKSHAREENC pReq)
{
    YLIBCErrorSet(0, __FILE_NAME__, __LINE__);
    if (pReq == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // The name becomes a key-file name, a backup prefix and an export file
    // name: only a valid share name may (never "..", never a "/").
    if (memchr(pReq->szName, '\0', sizeof pReq->szName) == nullptr ||
        BlYLIBIsShareName(pReq->szName) != 1) {
        YLOG_ERR("Bad share name for action %u", action);
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Requests are filled by callers: a text without its end is refused
    // rather than read past.
    if (memchr(pReq->szKeyPath, '\0', sizeof pReq->szKeyPath) == nullptr ||
        memchr(pReq->szEncPath, '\0', sizeof pReq->szEncPath) == nullptr ||
        memchr(pReq->szPassphrase, '\0', sizeof pReq->szPassphrase) == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Only lock and unlock are announced to plug-ins; an unknown action also leaves here and is
    // refused by the switch.
    if (action != ZELK_SHARE_ENC_LOCK && action != ZELK_SHARE_ENC_UNLOCK)
        return RunEncryptionAction(action, *pReq);

    EncryptionPlugins plugins(*pReq, action);
    // Without the path or the plug-in setup the action is not run, and neither is Finish.
    if (!plugins.Ready()) return -1;
    const int result = RunEncryptionAction(action, *pReq);
    // Must stand between the action and Finish: the error state to keep is the one the action
    // left, before the POST run can overwrite it.
    const ylib::ErrorStateKeeper keep;
    plugins.Finish(result);
    return result;
}
