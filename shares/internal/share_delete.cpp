#include "shares/internal/share_delete.h"

#include <cstdio>

#include "core/internal/log.h"

namespace zelk::share::del {

namespace {

// "<name>_<i>" = value.
bool SetItemArg(SHARE_DELETE_PLUGIN_DATA *pCtx, const char *szName, int i, const char *szValue)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s_%d", szName, i);
    return ZELKPluginSetArg(&pCtx->pluginData, name, szValue) == 0;
}

}  // namespace

int ShareDeletePluginInit(SHARE_DELETE_PLUGIN_DATA *pCtx, const int *results,
                          const ZELKSHARE *const *shares, int count, int cleanData)
{
    if (pCtx == nullptr || results == nullptr || shares == nullptr || count < 1) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    *pCtx = SHARE_DELETE_PLUGIN_DATA{};
    pCtx->results = results;
    pCtx->shares = shares;
    pCtx->count = count;
    pCtx->cleanData = cleanData;
    if (ZELKPluginInit("share", "share_delete", &pCtx->pluginData) != 0) {
        YLOG_ERR("Fail to do plugin init[0x%04X %s:%d]", YLIBCErrorGetCode(), YLIBCErrorGetFile(),
                 YLIBCErrorGetLine());
        pCtx->pluginData.initialised = 0;
        return -1;
    }
    return 0;
}

int ShareDeletePluginArgsSet(SHARE_DELETE_PLUGIN_DATA *pCtx)
{
    if (pCtx == nullptr || pCtx->results == nullptr || pCtx->shares == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (ZELKPluginSetArgInt(&pCtx->pluginData, "NITEMS", pCtx->count) != 0 ||
        ZELKPluginSetArgInt(&pCtx->pluginData, "CLEAN_DATA", pCtx->cleanData) != 0)
        return -1;
    for (int i = 0; i < pCtx->count; ++i) {
        const ZELKSHARE *share = pCtx->shares[i];
        if (share == nullptr)
            continue;
        const int no = i + 1;
        char status[32];
        char result[16];
        std::snprintf(result, sizeof result, "0x%04X", static_cast<unsigned>(pCtx->results[i]));
        if (ShareStatusStrGet(share->flags, status, sizeof status) != 0 ||
            !SetItemArg(pCtx, "SHARE_NAME", no, share->szName != nullptr ? share->szName : "") ||
            !SetItemArg(pCtx, "SHARE_PATH", no, share->szPath != nullptr ? share->szPath : "") ||
            !SetItemArg(pCtx, "SHARE_STATUS", no, status) ||
            !SetItemArg(pCtx, "SHARE_OP_RESULT", no, result))
            return -1;
    }
    return ZELKPluginSetArgInt(&pCtx->pluginData, "RESULT", pCtx->result) == 0 ? 0 : -1;
}

int ShareDeletePluginAction(int action, SHARE_DELETE_PLUGIN_DATA *pCtx)
{
    if (pCtx == nullptr || pCtx->pluginData.initialised != 1 || ShareDeletePluginArgsSet(pCtx) != 0)
        return -1;
    return ZELKPluginAction(action, &pCtx->pluginData);
}

int ShareDeletePluginExit(SHARE_DELETE_PLUGIN_DATA *pCtx)
{
    if (pCtx == nullptr)
        return -1;
    if (ZELKPluginExit(&pCtx->pluginData) != 0)
        YLOG_ERR("Fail to do plugin exit[0x%04X %s:%d]", YLIBCErrorGetCode(), YLIBCErrorGetFile(),
                 YLIBCErrorGetLine());
    return 0;
}

}  // namespace zelk::share::del
