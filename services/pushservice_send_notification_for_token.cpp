#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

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
// customized subject as it stands; within max characters once form-encoded,
// with room left for the closing brace.
bool StartContent(const char *szTag, const char *szCustomFile, std::size_t max, std::string &text)
{
    using namespace ylib::push;
    const std::size_t brace = FormEncodedSize("}");
    max = max > brace ? max - brace : 0;
    // One character, not `= "{"`: inlined into its caller, that assignment
    // trips a false overlap warning of the compiler (-Wrestrict).
    text.assign(1, '{');
    if (szCustomFile == nullptr) {
        const std::optional<std::string> lang = ReadKey(YLIB_INFO_CONF, "maillang", 16);
        if (!lang) {
            YLOG_ERR("Cant get language");
            return false;
        }
        text += "\"key\":";
        AppendJsonString(text, szTag, max, true);
        text += ",\"lan\":";
        AppendJsonString(text, *lang, max, true);
        return true;
    }
    std::string subject(4096, '\0'), body(4096, '\0');
    if (ZELKSysNotifyGetNotificationContent(szCustomFile, szTag, subject.data(), 4096, body.data(), 4096) != 0) {
        YLOG_ERR("Cant get customized text");
        return false;
    }
    subject.resize(std::strlen(subject.c_str()));
    text += "\"raw_data\":";
    AppendJsonString(text, subject, max, true);
    return true;
}

// The event text: the start, the placeholders, the extra data and the brace
// within max characters once form-encoded, as the request carries it. A
// member that does not fit is left out whole and the later ones still get
// their chance, so a value is never cut and no event is lost for the size of
// its values. false when it cannot be built.
bool EventContent(const std::string &start, PYLIBSZHASH *ppshValues, PYLIBSZHASH *ppshExtra, std::size_t max,
                  std::string &content)
{
    using namespace ylib::push;
    const YLIBSZHASH *values = *ppshValues;
    const YLIBSZHASH *extra = ppshExtra != nullptr ? *ppshExtra : nullptr;
    if (values == nullptr)
        return false;
    const std::vector<std::string> valueKeys = Keys(values), extraKeys = Keys(extra);
    std::vector<std::string> keptValues, keptExtra;
    const auto build = [&](const std::vector<std::string> &v, const std::vector<std::string> &e, std::string &text) {
        text = start.substr(0, ZELK_PUSH_TEXT_MAX);
        if (AppendEventMembers(text, values, v, extra, e, ZELK_PUSH_TEXT_MAX) != 0)
            return false;
        // The members always leave room for the brace.
        text += '}';
        return true;
    };
    if (!build(valueKeys, extraKeys, content))
        return false;
    if (FormEncodedSize(content) <= max)
        return true;
    // Member by member, in order, each kept when the text still fits.
    for (std::size_t i = 0; i < valueKeys.size() + extraKeys.size(); ++i) {
        const bool isValue = i < valueKeys.size();
        std::vector<std::string> &kept = isValue ? keptValues : keptExtra;
        kept.push_back(isValue ? valueKeys[i] : extraKeys[i - valueKeys.size()]);
        std::string tried;
        if (!build(keptValues, keptExtra, tried))
            return false;
        if (FormEncodedSize(tried) > max) {
            YLOG_ERR("Event member %s left out: the request is full", kept.back().c_str());
            kept.pop_back();
        }
    }
    return build(keptValues, keptExtra, content);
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
    // What the other fields take of the request is known before the text is
    // built: the text gets the rest, counted as it is sent.
    if (!request.Set("event_content", "")) {
        YLOG_ERR("Cant set event_content");
        return;
    }
    const std::size_t others = FormLength(request.Get());
    const std::size_t room = others < kFormMax ? kFormMax - others : 0;
    std::string start, content;
    if (!StartContent(szTag, szCustomFile, room, start))
        return;
    if (!EventContent(start, ppshValues, ppshExtra, room, content)) {
        YLOG_ERR("HashParamToStringEventContent Failed");
        return;
    }
    if (!request.Set("event_content", content.c_str())) {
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
