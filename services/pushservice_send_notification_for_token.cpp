#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

#include "core/internal/log.h"
#include "services/internal/notify.h"
#include "services/internal/push.h"
#include "ylib_info.h"
#include "ylib_lock.h"
#include "ylib_proc.h"
#include "zelk_notify.h"
#include "zelk_pushservice.h"

namespace {

// The event text up to the placeholders: key and language, or the
// customized subject as it stands.
bool StartContent(const char *szTag, const char *szCustomFile, std::string &text)
{
    using namespace ylib::push;
    text = "{";
    if (szCustomFile == nullptr) {
        const std::optional<std::string> lang = ReadKey(YLIB_INFO_CONF, "maillang", 16);
        if (!lang) {
            YLOG_ERR("Cant get language");
            return false;
        }
        text += "\"key\":";
        AppendJsonString(text, szTag, ZELK_PUSH_TEXT_MAX - 1);
        text += ",\"lan\":";
        AppendJsonString(text, *lang, ZELK_PUSH_TEXT_MAX - 1);
        return true;
    }
    std::string subject(4096, '\0'), body(4096, '\0');
    if (ZELKSysNotifyGetNotificationContent(szCustomFile, szTag, subject.data(), 4096, body.data(), 4096) != 0) {
        YLOG_ERR("Cant get customized text");
        return false;
    }
    subject.resize(std::strlen(subject.c_str()));
    text += "\"raw_data\":";
    AppendJsonString(text, subject, ZELK_PUSH_TEXT_MAX - 1);
    return true;
}

void SendEvent(const char *szCategory, const char *szTag, const char *szCustomFile, const char *szTargets,
               PYLIBSZHASH *ppshValues, PYLIBSZHASH *ppshExtra)
{
    using namespace ylib::push;
    if (ZELKPushserviceBxInfoCheck() < 0)
        return;
    if (std::strstr(szTargets, "msn") != nullptr && ZELKPushserviceMsnAccountCheck(szCategory) < 0)
        return;
    if (std::strstr(szTargets, "skype") != nullptr && ZELKPushserviceSkypeAccountCheck(szCategory) < 0)
        return;
    Hash request(512);
    if (request.Get() == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return;
    }
    if (AddParamToHash(request.Address(), szCategory, szTargets) != 0) {
        YLOG_ERR("AddParamToHash Failed.");
        return;
    }
    std::string start;
    if (!StartContent(szTag, szCustomFile, start))
        return;
    char content[ZELK_PUSH_TEXT_MAX + 1] = {};
    std::memcpy(content, start.c_str(), std::min(start.size(), sizeof content - 1));
    if (HashParamToStringEventContent(ppshValues, ppshExtra, content, sizeof content) != 0) {
        YLOG_ERR("HashParamToStringEventContent Failed");
        return;
    }
    // HashParamToStringEventContent always leaves room for the brace.
    std::strcat(content, "}");
    if (!request.Set("event_content", content)) {
        YLOG_ERR("Cant set event_content");
        return;
    }
    ZELKPushserviceWaitInterval();
    char reply[4096] = {};
    if (ZELKSendPnqRequest("event.php", request.Get(), reply, sizeof reply) != 0) {
        YLOG_ERR("ZELKSendPnqRequest failed.");
        return;
    }
    const long sent = static_cast<long>(time(nullptr));
    char interval[8] = {};
    GetSendingInterval(reply, interval, sizeof interval);
    if (!WriteStateKey("pushservice_last_sending_time", std::to_string(sent).c_str()) ||
        !WriteStateKey("pushservice_sending_interval", interval))
        YLOG_ERR("YLIBCFileSetKeyValue failed.");
}

} // namespace

extern "C" void ZELKPushserviceSendNotificationForToken(const char *szCategory, const char *szTag,
                                                        const char *szCustomFile, const char *szTargets,
                                                        PYLIBSZHASH *ppshValues, PYLIBSZHASH *ppshExtra,
                                                        void *pContext)
{
    if (szCategory == nullptr || szTargets == nullptr || szTag == nullptr || ppshValues == nullptr) {
        YLOG_ERR("ZELKPushserviceSendNotificationForToken failed: wrong parameter");
        return;
    }
    if (*szTargets == '\0')
        return;
    if (pContext != nullptr) {
        SendEvent(szCategory, szTag, szCustomFile, szTargets, ppshValues, ppshExtra);
        return;
    }
    std::fflush(nullptr);
    ylib::notify::RunDetached(
        [&] { SendEvent(szCategory, szTag, szCustomFile, szTargets, ppshValues, ppshExtra); });
}
