/*
 * Sends the model, build number, serial and token to register.php and keeps the outcome under
 * kBxInfoUpdated. The state is set to "no" before anything is gathered and to "yes" only after the
 * reply reports success, so a failure in between leaves "no" behind.
 */
#include <cstring>

#include "core/internal/log.h"
#include "services/internal/push.h"
#include "ylib_info.h"
#include "zelk_pushservice.h"

extern "C" int ZELKPushserviceUpdateBxInfo(char *szReply, int cbReply)
{
    using namespace ylib::push;
    Hash request(512);
    if (request.Get() == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    if (!WriteStateKey(kBxInfoUpdated, "no")) {
        YLOG_ERR("YLIBCFileSetKeyValue failed.");
        return -1;
    }
    if (!request.Set("action", "bx_info")) {
        YLOG_ERR("Cant set action");
        return -1;
    }
    const std::optional<std::string> model = ReadKey(YLIB_INFO_CONF, "unique", 32);
    if (!model || !request.Set("model", model->c_str())) {
        YLOG_ERR("Cant get model name");
        return -1;
    }
    const std::optional<std::string> build = ReadKey(ZELK_PUSH_VERSION_FILE, "buildnumber", 16);
    if (!build || !request.Set("bx_version", build->c_str())) {
        YLOG_ERR("Cant get build version");
        return -1;
    }
    char serial[ZELK_BXTOKEN_SERIAL_SIZE] = {}, token[ZELK_BXTOKEN_SIZE] = {};
    if (ZELKBxtokenGetToken(serial, sizeof serial, token, sizeof token) != 0 || !request.Set("bx_token", token) ||
        !request.Set("bx_sn", serial)) {
        syslog(LOG_ERR, "Failed to get bx token.");
        return -1;
    }
    char local[4096] = {};
    // Without a usable caller buffer the reply goes to a local one, because the success test below
    // has to read it either way.
    char *reply = szReply && cbReply > 0 ? szReply : local;
    const int cb = szReply && cbReply > 0 ? cbReply : static_cast<int>(sizeof local);
    if (ZELKSendPnqRequest("register.php", request.Get(), reply, cb) < 0) {
        YLOG_ERR("ZELKSendPnqRequest failed.");
        return -1;
    }
    // This is a plain text search, not a JSON parse: only this exact spelling, with no blank after
    // the colon, counts as success.
    if (std::strstr(reply, "\"success\":true") == nullptr) {
        YLOG_ERR("Failed to update bx info to PNQ server, response: %s", reply);
        return -1;
    }
    // A failure here returns -1 although the server has already accepted the data.
    if (!WriteStateKey(kBxInfoUpdated, "yes")) {
        YLOG_ERR("YLIBCFileSetKeyValue failed.");
        return -1;
    }
    return 0;
}
