/*
 * Sends a request to set or cancel a messenger's account and records in a state key whether the
 * last request went through. UpdateAccount writes "no" before it builds the request and "yes" only
 * once the reply reports success, so a failure in between leaves the key at "no". AccountCheck
 * relies on this: it does nothing while the key says yes, and otherwise sends the configured
 * account again.
 */
#include <cstring>

#include "core/internal/log.h"
#include "services/internal/push.h"
#include "ylib_info.h"
#include "zelk_pushservice.h"

namespace ylib::push {

int UpdateAccount(const Messenger &m, const char *szAccount, const char *szCategory, char *szReply, int cbReply)
{
    if (szCategory == nullptr) {
        syslog(LOG_ERR, "%s:%d %s failed: wrong parameter", __FILE_NAME__, __LINE__, m.operation);
        return -1;
    }
    Hash request(512);
    if (request.Get() == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    // The wrong-parameter and out-of-memory exits come before this step and leave the key as it
    // was.
    if (!WriteStateKey(m.updatedKey, "no")) {
        YLOG_ERR("YLIBCFileSetKeyValue failed.");
        return -1;
    }
    // A null account selects the cancel action and leaves out "bot_name" and "account". An empty
    // string is not null and still counts as an update.
    if (!request.Set("action", szAccount ? m.update : m.cancel)) {
        YLOG_ERR("Cant set action");
        return -1;
    }
    if (szAccount && !request.Set("bot_name", "true")) {
        YLOG_ERR("Cant set bot_name");
        return -1;
    }
    if (!request.Set("event_category", szCategory)) {
        YLOG_ERR("Cant set event_category");
        return -1;
    }
    if (szAccount && !request.Set("account", szAccount)) {
        YLOG_ERR("Cant set account");
        return -1;
    }
    char serial[ZELK_BXTOKEN_SERIAL_SIZE] = {}, token[ZELK_BXTOKEN_SIZE] = {};
    if (ZELKBxtokenGetToken(serial, sizeof serial, token, sizeof token) != 0 || !request.Set("bx_token", token)) {
        syslog(LOG_ERR, "Failed to get bx token.");
        return -1;
    }
    char local[4096] = {};
    // The reply is searched below, so a buffer is needed even when the caller passes none, as
    // AccountCheck does. A caller's own buffer also holds the reply after a refusal.
    char *reply = szReply && cbReply > 0 ? szReply : local;
    const int cb = szReply && cbReply > 0 ? cbReply : static_cast<int>(sizeof local);
    if (ZELKSendPnqRequest("im.php", request.Get(), reply, cb) < 0) {
        YLOG_ERR("ZELKSendPnqRequest failed.");
        return -1;
    }
    if (std::strstr(reply, "\"success\":true") == nullptr) {
        // The refusal text becomes part of the format, so it must hold exactly one string
        // conversion, which takes the reply.
        const std::string format = std::string("%s:%d ") + m.refusal;
        syslog(LOG_ERR, format.c_str(), __FILE_NAME__, __LINE__, reply);
        return -1;
    }
    if (!WriteStateKey(m.updatedKey, "yes")) {
        YLOG_ERR("YLIBCFileSetKeyValue failed.");
        return -1;
    }
    return 0;
}

int AccountCheck(const Messenger &m, const char *szCategory)
{
    if (StateIsYes(m.updatedKey))
        return 0;
    const std::optional<std::string> account = ReadKey(YLIB_INFO_CONF, m.accountKey, 4096);
    if (!account)
        return -1;
    return UpdateAccount(m, account->c_str(), szCategory, nullptr, 0);
}

} // namespace ylib::push
