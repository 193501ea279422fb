/*
 * Sends a form to a page on the first push server and, if that fails, once more to the second.
 * Both server addresses come from the defaults file and both must be there, even when the first
 * would answer. The reply goes to the caller's buffer.
 */
#include <string>

#include "core/internal/log.h"
#include "services/internal/push.h"
#include "ylib_info.h"
#include "zelk_pushservice.h"

extern "C" int ZELKSendPnqRequest(const char *szPage, PYLIBSZHASH pshFields, char *szReply, int cbReply)
{
    using ylib::push::ReadKey;
    if (szPage == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const std::optional<std::string> server1 = ReadKey(YLIB_INFO_DEFAULTS_CONF, "pushservice_server_1", 4096);
    if (!server1) {
        syslog(LOG_ERR, "Cant get pushservice_server_1 in %s", YLIB_INFO_DEFAULTS_CONF);
        return -1;
    }
    const std::optional<std::string> server2 = ReadKey(YLIB_INFO_DEFAULTS_CONF, "pushservice_server_2", 4096);
    if (!server2) {
        syslog(LOG_ERR, "Cant get pushservice_server_2 in %s", YLIB_INFO_DEFAULTS_CONF);
        return -1;
    }
    std::string form;
    // With no fields the request still goes out, with an empty form.
    if (pshFields != nullptr) {
        const std::optional<std::string> text = ylib::push::FormText(pshFields);
        if (!text)
            return -1;
        form = *text;
    }
    // Nothing is put between server and page, so one of them has to bring the slash.
    const std::string url1 = *server1 + szPage, url2 = *server2 + szPage;
    // The request only points into url1, url2 and form, which have to outlive both attempts.
    ZELKPNQREQUEST request{url1.c_str(), form.c_str()};
    if (ZELKPushserviceCurlRun(&request, szReply, cbReply) == 0)
        return 0;
    syslog(LOG_ERR, "Send PNQ request to %s failed, try %s", server1->c_str(), server2->c_str());
    // Only the address changes; the second server gets the same form.
    request.szUrl = url2.c_str();
    if (ZELKPushserviceCurlRun(&request, szReply, cbReply) == 0)
        return 0;
    syslog(LOG_ERR, "Send PNQ request to %s failed", server2->c_str());
    return -1;
}
