/*
 * Reports a user batch to plug-in scripts and guards against a batch that would leave no valid
 * administrator. Init checks the items, stores pointers to the caller's arrays in the context and
 * starts the run. Each action then rebuilds the script arguments from that context, so results
 * written in between are seen by the next action, and Exit ends the run. The administrator check
 * stands apart from the context and only reads the items.
 */
#include <cstdio>
#include <cstring>
#include <new>

#include "accounts/internal/user_set.h"
#include "core/internal/log.h"
#include "zelk_group.h"

namespace zelk::user {

namespace {

bool plugin_items_given(const char *const *rgszOld, PZELKUSER const *rgpUser, int n,
                        const int *results)
{
    // The old-name array itself is required, but single entries may be null, since that marks a
    // create. An empty batch is refused.
    if (rgszOld == nullptr || rgpUser == nullptr || results == nullptr || n < 1)
        return false;
    for (int i = 0; i < n; ++i)
        if (rgpUser[i] == nullptr || rgpUser[i]->szName == nullptr || *rgpUser[i]->szName == '\0')
            return false;
    return true;
}

// "<name>_<i>" = value; false when the argument cannot be set.
bool set_item_arg(PLUGIN_COMMON_DATA *pPlugin, const char *szName, int i, const char *szValue)
{
    char name[64];
    // For item 2, USER_NAME becomes USER_NAME_2. The longest name used here, ORIGIN_USER_NAME with
    // a ten-digit index, fits well within the buffer.
    std::snprintf(name, sizeof name, "%s_%d", szName, i);
    return ZELKPluginSetArg(pPlugin, name, szValue) == 0;
}

}  // namespace

int USERIPluginInit(USER_SET_PLUGIN_DATA *pCtx, const char *const *rgszOld,
                    PZELKUSER const *rgpUser, int n, int *results)
{
    if (pCtx == nullptr || !plugin_items_given(rgszOld, rgpUser, n, results)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    pCtx->count = n;
    pCtx->oldNames = rgszOld;
    pCtx->users = rgpUser;
    pCtx->results = results;
    pCtx->result = 0;
    // Sizes the states to one unset entry per item; running out of memory becomes an error code
    // instead of an exception leaving this function.
    try {
        pCtx->expireStates.assign(static_cast<size_t>(n), nullptr);
    } catch (const std::bad_alloc &) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    // A batch whose scripts cannot start fails with the plug-in layer's code.
    if (!pCtx->run.Init("user", "user_set", ylib::plugin::ScopedRun::OnInitFailure::Report)) {
        YLOG_ERR("Fail to do plugin init[0x%04X %s:%d]", YLIBCErrorGetCode(), YLIBCErrorGetFile(),
                 YLIBCErrorGetLine());
        return -1;
    }
    return 0;
}

int USERIPluginArgSet(PLUGIN_COMMON_DATA *pPlugin, const USER_SET_PLUGIN_DATA &batch)
{
    // Checked again because the context holds only pointers to arrays that the caller may have
    // changed since Init.
    if (!plugin_items_given(batch.oldNames, batch.users, batch.count, batch.results)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (ZELKPluginSetArgInt(pPlugin, "NITEMS", batch.count) != 0)
        return -1;
    for (int i = 0; i < batch.count; ++i) {
        const ZELKUSER *user = batch.users[i];
        const int no = i + 1;
        // The vector's length is not tied to count, so an index past its end is treated as a state
        // that was not told.
        const char *const expireState =
            static_cast<size_t>(i) < batch.expireStates.size() ? batch.expireStates[i] : nullptr;
        char value[32];
        if (!set_item_arg(pPlugin, "USER_NAME", no, user->szName))
            return -1;
        std::snprintf(value, sizeof value, "%u", user->uid);
        if (!set_item_arg(pPlugin, "UID", no, value))
            return -1;
        // A create has no old name, so the argument is left out for that item rather than set to
        // an empty value.
        if (batch.oldNames[i] != nullptr &&
            !set_item_arg(pPlugin, "ORIGIN_USER_NAME", no, batch.oldNames[i]))
            return -1;
        // Results are passed as hexadecimal codes of at least four digits: 0 becomes 0x0000 and
        // 0x1D00 stays 0x1D00.
        std::snprintf(value, sizeof value, "0x%04X", static_cast<unsigned>(batch.results[i]));
        if (!set_item_arg(pPlugin, "USER_OP_RESULT", no, value))
            return -1;
        if (expireState != nullptr && !set_item_arg(pPlugin, "EXPIRE_STATE", no, expireState))
            return -1;
        std::snprintf(value, sizeof value, "%ld", static_cast<long>(user->expire));
        if (!set_item_arg(pPlugin, "USER_EXPIRE", no, value))
            return -1;
    }
    return ZELKPluginSetArgInt(pPlugin, "RESULT", batch.result) == 0 ? 0 : -1;
}

int USERIPluginAction(int action, USER_SET_PLUGIN_DATA *pCtx)
{
    if (pCtx == nullptr)
        return -1;
    // The arguments are set from inside the run's callback, which reads the context at that moment
    // rather than a copy made at Init.
    return pCtx->run.Action(action, [pCtx](PLUGIN_COMMON_DATA *pPlugin) {
        return USERIPluginArgSet(pPlugin, *pCtx);
    }) ? 0 : -1;
}

int USERIPluginExit(USER_SET_PLUGIN_DATA *pCtx)
{
    if (pCtx == nullptr)
        return -1;
    // A failed exit is logged but still returns 0, so it does not turn a finished batch into a
    // failure.
    if (!pCtx->run.Exit())
        YLOG_ERR("Fail to do plugin exit[0x%04X %s:%d]", YLIBCErrorGetCode(), YLIBCErrorGetFile(),
                 YLIBCErrorGetLine());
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
        // Creates are skipped, as a new user cannot take validity away from an existing
        // administrator.
        if (rgszOld[i] == nullptr || rgpUser[i] == nullptr)
            continue;
        // Counts only members who are valid now and whose new expiry makes them expired; an
        // administrator who has already expired is not part of the total.
        if (BlZELKGroupIsAdminGroupMember(rgszOld[i], 1) == 1 && ZELKUserIsExpired(rgszOld[i]) == 0 &&
            ZELKUserCheckExpired(rgpUser[i]->expire) == 1)
            ++expiring;
    }
    // With 3 valid administrators, expiring 2 passes and expiring 3 is refused. If the total could
    // not be read and is 0 or less, a batch that expires any administrator is refused, while one
    // that expires none still passes.
    if (expiring == 0 || expiring < admins)
        return 1;
    YLIB_SET_ERR(ZELK_ERR_NO_VALID_ADMIN);
    return 0;
}

}  // namespace zelk::user
