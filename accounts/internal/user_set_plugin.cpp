#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "accounts/internal/user_set.h"
#include "core/internal/log.h"
#include "zelk_group.h"

namespace zelk::user {

namespace {

bool plugin_items_given(const char *const *rgszOld, PZELKUSER const *rgpUser, int n,
                        const int *results)
{
    if (rgszOld == nullptr || rgpUser == nullptr || results == nullptr || n < 1)
        return false;
    for (int i = 0; i < n; ++i)
        if (rgpUser[i] == nullptr || rgpUser[i]->szName == nullptr || *rgpUser[i]->szName == '\0')
            return false;
    return true;
}

// "<name>_<i>" = value; false when the argument cannot be set.
bool set_item_arg(USER_SET_PLUGIN_DATA *pCtx, const char *szName, int i, const char *szValue)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s_%d", szName, i);
    return ZELKPluginSetArg(&pCtx->pluginData, name, szValue) == 0;
}

}  // namespace

int USERIPluginInit(USER_SET_PLUGIN_DATA *pCtx, const char *const *rgszOld,
                    PZELKUSER const *rgpUser, int n, int *results)
{
    if (pCtx == nullptr || !plugin_items_given(rgszOld, rgpUser, n, results)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    *pCtx = USER_SET_PLUGIN_DATA{};
    pCtx->count = n;
    pCtx->oldNames = rgszOld;
    pCtx->users = rgpUser;
    pCtx->results = results;
    pCtx->result = 0;
    pCtx->expireStates =
        static_cast<const char **>(std::calloc(static_cast<size_t>(n), sizeof(const char *)));
    if (pCtx->expireStates == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    if (ZELKPluginInit("user", "user_set", &pCtx->pluginData) != 0) {
        YLOG_ERR("Fail to do plugin init[0x%04X %s:%d]", YLIBCErrorGetCode(), YLIBCErrorGetFile(),
                 YLIBCErrorGetLine());
        pCtx->pluginData.initialised = 0;
        return -1;
    }
    return 0;
}

int USERIPluginArgSet(USER_SET_PLUGIN_DATA *pCtx)
{
    if (pCtx == nullptr || !plugin_items_given(pCtx->oldNames, pCtx->users, pCtx->count,
                                               pCtx->results)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (ZELKPluginSetArgInt(&pCtx->pluginData, "NITEMS", pCtx->count) != 0)
        return -1;
    for (int i = 0; i < pCtx->count; ++i) {
        const ZELKUSER *user = pCtx->users[i];
        const int no = i + 1;
        char value[32];
        if (!set_item_arg(pCtx, "USER_NAME", no, user->szName))
            return -1;
        std::snprintf(value, sizeof value, "%u", user->uid);
        if (!set_item_arg(pCtx, "UID", no, value))
            return -1;
        if (pCtx->oldNames[i] != nullptr && !set_item_arg(pCtx, "ORIGIN_USER_NAME", no,
                                                          pCtx->oldNames[i]))
            return -1;
        std::snprintf(value, sizeof value, "0x%04X", static_cast<unsigned>(pCtx->results[i]));
        if (!set_item_arg(pCtx, "USER_OP_RESULT", no, value))
            return -1;
        if (pCtx->expireStates != nullptr && pCtx->expireStates[i] != nullptr &&
            !set_item_arg(pCtx, "EXPIRE_STATE", no, pCtx->expireStates[i]))
            return -1;
        std::snprintf(value, sizeof value, "%ld", static_cast<long>(user->expire));
        if (!set_item_arg(pCtx, "USER_EXPIRE", no, value))
            return -1;
    }
    return ZELKPluginSetArgInt(&pCtx->pluginData, "RESULT", pCtx->result) == 0 ? 0 : -1;
}

int USERIPluginAction(int action, USER_SET_PLUGIN_DATA *pCtx)
{
    if (pCtx == nullptr || pCtx->pluginData.initialised != 1 || USERIPluginArgSet(pCtx) != 0)
        return -1;
    return ZELKPluginAction(action, &pCtx->pluginData);
}

int USERIPluginExit(USER_SET_PLUGIN_DATA *pCtx)
{
    if (pCtx == nullptr)
        return -1;
    if (ZELKPluginExit(&pCtx->pluginData) != 0)
        YLOG_ERR("Fail to do plugin exit[0x%04X %s:%d]", YLIBCErrorGetCode(), YLIBCErrorGetFile(),
                 YLIBCErrorGetLine());
    std::free(static_cast<void *>(pCtx->expireStates));
    pCtx->expireStates = nullptr;
    return 0;
}

int USERICheckValidAdmin(const char *const *rgszOld, PZELKUSER const *rgpUser, int n)
{
    const int admins = ZELKGroupTotalValidLocalAdmin();
    if (admins <= 0)
        YLOG_ERR("ZELKGroupTotalValidLocalAdmin fail[0x%04X %s:%d]", YLIBCErrorGetCode(),
                 YLIBCErrorGetFile(), YLIBCErrorGetLine());
    int expiring = 0;
    for (int i = 0; i < n; ++i) {
        if (rgszOld[i] == nullptr || rgpUser[i] == nullptr)
            continue;
        if (BlZELKGroupIsAdminGroupMember(rgszOld[i], 1) == 1 && ZELKUserIsExpired(rgszOld[i]) == 0 &&
            ZELKUserCheckExpired(rgpUser[i]->expire) == 1)
            ++expiring;
    }
    if (expiring == 0 || expiring < admins)
        return 1;
    YLIB_SET_ERR(ZELK_ERR_NO_VALID_ADMIN);
    return 0;
}

}  // namespace zelk::user
