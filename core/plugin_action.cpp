#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include "core/internal/child.h"
#include "core/internal/error_keep.h"
#include "core/internal/log.h"
#include "core/internal/owned_containers.h"
#include "core/internal/plugin.h"
#include "ylib_proc.h"

namespace {

// The child: a clean environment of PATH and the arguments, then every
// script in order. Exit status 1 when the export failed, else 0.
[[noreturn]] void run_child(const PLUGIN_COMMON_DATA *pCtx, int type)
{
    if (clearenv() != 0 || setenv("PATH", ZELK_PLUGIN_PATH, 1) != 0 ||
        (pCtx->args != nullptr && ylib::plugin::ZELKPluginIExportArgs(pCtx->args) != 0))
        ylib::child::EndWorker(1);
    ylib::plugin::ZELKPluginIRunAll(pCtx, type);
    ylib::child::EndWorker(0);
}

// What the child's export would answer, judged without a child: every key
// must have a value and be a name setenv accepts.
bool args_exportable(const YLIBSZHASH *pArgs)
{
    if (pArgs == nullptr)
        return true;
    ylib::SzListPtr keys(YLIBCSzListAlloc(1024));
    if (!keys) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return false;
    }
    bool ok = ylib::WithBlockAddress(keys, [&](YLIBSZLIST **pp) {
                  return YLIBCSzHashEnumKey(pArgs, pp);
              }) >= 0;
    for (int i = 0; ok && i < keys->nItem; ++i) {
        const char *key = keys->item[i];
        ok = key != nullptr && key[0] != '\0' && std::strchr(key, '=') == nullptr &&
             YLIBCSzHashGetValue(pArgs, key) != nullptr;
    }
    return ok;
}

int action(int type, PLUGIN_COMMON_DATA *pCtx)
{
    if (pCtx == nullptr || (type != ZELK_PLUGIN_ACTION_PRE && type != ZELK_PLUGIN_ACTION_POST)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (!pCtx->initialised)
        return 0;
    // With no script to run the child would only export the arguments and
    // end: its answer is known without forking a copy of the caller, which
    // is what a walk over thousands of records would otherwise pay per
    // record and per action.
    if (pCtx->plugins == nullptr || pCtx->plugins->nItem == 0) {
        if (args_exportable(pCtx->args))
            return 0;
        YLIB_SET_ERR(YLIB_ERR_GENERIC);
        return -1;
    }
    // The child's status must be collectable even when the caller ignores
    // SIGCHLD.
    ylib::child::SigchldGuard guard;
    const pid_t pid = ylib::child::ForkWorker(ylib::child::Worker::Waited);
    if (pid < 0) {
        YLIB_SET_ERR(YLIB_ERR_FORK);
        return -1;
    }
    if (pid == 0)
        run_child(pCtx, type);
    int status = 0;
    if (!ylib::child::WaitRetry(pid, status) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        YLIB_SET_ERR(YLIB_ERR_GENERIC);
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" int ZELKPluginAction(int type, PLUGIN_COMMON_DATA *pstPluginCommonData)
{
    ylib::ErrorStateKeeper keep;
    if (action(type, pstPluginCommonData) == 0)
        return 0;
    YLOG_ERR("Plugin action Failed [0x%04X %s:%d]", YLIBCErrorGetCode(), YLIBCErrorGetFile(),
             YLIBCErrorGetLine());
    return -1;
}
