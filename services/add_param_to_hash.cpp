/*
 * Fills a push request's hash with the values it carries besides its own content: local time,
 * target filter, event category, token and build number. They are set in that order and the first
 * failure returns -1, leaving the earlier values in the hash, so the hash is complete only after a
 * 0.
 */
#include <ctime>

#include "core/internal/log.h"
#include "services/internal/push.h"
#include "zelk_pushservice.h"

// The local time keeps its "+" here: the form encoding of the request makes
// it "%2B" on the wire, as the service expects.
extern "C" int AddParamToHash(PYLIBSZHASH *ppshRequest, const char *szCategory, const char *szTargets)
{
    if (ppshRequest == nullptr || *ppshRequest == nullptr || szCategory == nullptr || szTargets == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    char local[32] = {};
    const time_t now = time(nullptr);
    struct tm tm {};
    // In the C locale the text looks like "2024-05-01 13:05:09 +0200", 25 characters, which fits
    // the 32 bytes. strftime answers 0 when the result does not fit, and that counts as a failure.
    if (localtime_r(&now, &tm) == nullptr || strftime(local, sizeof local, "%Y-%m-%d %X %z", &tm) == 0 ||
        YLIBCSzHashSetValue(ppshRequest, "local_time", local) < 0) {
        YLOG_ERR("Cant set local_time");
        return -1;
    }
    if (YLIBCSzHashSetValue(ppshRequest, "target_filter", szTargets) < 0) {
        YLOG_ERR("Cant set target_filter");
        return -1;
    }
    if (YLIBCSzHashSetValue(ppshRequest, "event_category", szCategory) < 0) {
        YLOG_ERR("Cant set event_category");
        return -1;
    }
    char serial[ZELK_BXTOKEN_SERIAL_SIZE] = {}, token[ZELK_BXTOKEN_SIZE] = {};
    if (ZELKBxtokenGetToken(serial, sizeof serial, token, sizeof token) != 0 ||
        YLIBCSzHashSetValue(ppshRequest, "bx_token", token) < 0) {
        YLOG_ERR("Failed to set bx token.");
        return -1;
    }
    const std::optional<std::string> build = ylib::push::ReadKey(ZELK_PUSH_VERSION_FILE, "buildnumber", 16);
    if (!build || YLIBCSzHashSetValue(ppshRequest, "bx_version", build->c_str()) < 0) {
        YLOG_ERR("Cant get build version");
        return -1;
    }
    return 0;
}
