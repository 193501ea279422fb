/*
 * Sends one tagged system notification to the desktop and by mail, SMS and push. The settings, the
 * language and the template text are gathered first, so a failure there sends nothing. The desktop
 * message then goes out unconditionally, while mail, SMS and each push target must also pass the
 * tag's filter. Push comes last, as a single call for a list of targets. What the sending calls
 * answer does not change the result.
 */
#include <cstring>
#include <string>
#include <syslog.h>

#include "core/internal/log.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "ylib_hash.h"
#include "ylib_info.h"
#include "ylib_proc.h"
#include "zelk_mail.h"
#include "zelk_net.h"
#include "zelk_notify.h"
#include "zelk_pushservice.h"
#include "zelk_sms.h"

// The dispatcher's lines carry the name its callers know it by.
#define DISPATCH_LOG(fmt, ...) \
    syslog(LOG_ERR, "%s:%d " fmt, "sysnotify_send_notification.cpp", __LINE__ __VA_OPT__(, ) __VA_ARGS__)

namespace {

// Releases the settings records on every way out.
struct DispatchSettings {
    // Both records start zeroed because the destructor also frees them when loading the first one
    // failed and the second was never filled.
    ZELKMAIL mail{};
    ZELKSMS sms{};
    ~DispatchSettings()
    {
        ZELKMailFree(&mail);
        ZELKSmsFree(&sms);
    }
};

std::string DispatchLanguage()
{
    char lang[8] = {};
    const int got = YLIBCFileGetKeyValue(YLIB_INFO_CONF, "language", lang, sizeof lang, 0);
    // A 0 with the not-found code only means that the key is absent, which is not logged. Other
    // failures are, and all of these cases end in "enu".
    if (got < 0 || (got == 0 && YLIBCErrorGetCode() != YLIB_ERR_NOT_FOUND)) {
        DISPATCH_LOG("Cannot read the notification language, zelkerr=[0x%04X]; enu is used", YLIBCErrorGetCode());
        return "enu";
    }
    if (got == 0 || lang[0] == '\0' || std::strcmp(lang, "def") == 0)
        return "enu";
    return lang;
}

bool PushSwitchOn(const char *key)
{
    char value[16] = {};
    // A missing key, a failed read or any value but exactly "yes" leaves the switch off; "YES"
    // does too.
    return YLIBCFileGetKeyValue(YLIB_INFO_CONF, key, value, sizeof value, 0) > 0 && std::strcmp(value, "yes") == 0;
}

} // namespace

extern "C" int ZELKSysNotifyISend(const char *szTag, const char *szTemplateFolder, const char *szFilterFile,
                                  PYLIBSZHASH *ppshValues, void *pContext, int nPrefixMode)
{
    if (szTag == nullptr || szFilterFile == nullptr) {
        DISPATCH_LOG("Wrong parameters");
        return -1;
    }
    DispatchSettings settings;
    if (ZELKMailGet(&settings.mail) != 0) {
        DISPATCH_LOG("ZELKMailGet failed");
        return -1;
    }
    if (ZELKSmsGet(&settings.sms) != 0) {
        DISPATCH_LOG("ZELKSmsGet failed");
        return -1;
    }
    const std::string lang = DispatchLanguage();

    std::string templateFile;
    if (szTemplateFolder != nullptr) {
        const std::string folder = szTemplateFolder;
        // The custom directory holds its template directly, with no language level. Any other
        // folder gets one: "/tmp/t" with "enu" becomes "/tmp/t/enu/" plus the template name.
        if (folder == ZELK_NOTIFY_CUSTOM_DIR)
            templateFile = folder + ZELK_NOTIFY_TEMPLATE;
        else
            templateFile = folder + (folder.ends_with('/') ? "" : "/") + lang + "/" + ZELK_NOTIFY_TEMPLATE;
        // A trial read: the texts are thrown away, and only whether the tag has a section in this
        // template counts. It runs before anything is sent.
        std::string subject(4096, '\0'), body(4096, '\0');
        if (templateFile.size() > 4095 ||
            ZELKSysNotifyGetNotificationContent(templateFile.c_str(), szTag, subject.data(), 4096, body.data(),
                                                4096) != 0) {
            DISPATCH_LOG("Failed to get customized mail content.");
            return -1;
        }
        // Mail and SMS must both point at the folder, since the mail read below and the sends take
        // their templates from these records.
        if (ZELKMailTemplateDirSet(&settings.mail, szTemplateFolder) != 0 ||
            ZELKSmsTemplateDirSet(&settings.sms, szTemplateFolder) != 0) {
            DISPATCH_LOG("Failed to get customized mail content.");
            return -1;
        }
    }

    std::string subject(4096, '\0'), body(4096, '\0');
    if (ZELKMailReadByTagAndConvertEx(lang.c_str(), szTag, subject.data(), 4096, body.data(), 4096, ppshValues,
                                      settings.mail.szTemplateDir) != 0) {
        DISPATCH_LOG("Failed to get mail content.");
        return -1;
    }
    subject.resize(std::strlen(subject.c_str()));

    // The subject is one argument of its own: no shell ever sees it.
    YLIBCProcExec(ZELK_NOTIFY_DESKTOP_TOOL, "@administrators", "nxonotify:system_event", subject.c_str(),
                  static_cast<char *>(nullptr));

    if (BlZELKSysNotifyFilterIsEnabled(szTag, "mail", szFilterFile))
        ZELKMailSendMessageEx(szTag, ppshValues, nullptr, &settings.mail, pContext);

    // SMS needs its global switch as well as the filter. A caller without a context gets the
    // variant that does not block.
    if (BlZELKSmsIsEnabled() && BlZELKSysNotifyFilterIsEnabled(szTag, "sms", szFilterFile)) {
        if (pContext != nullptr)
            ZELKSmsSendMessageEx(szTag, ppshValues, &settings.sms, ZELK_SMS_CLASS_MANAGEMENT, nPrefixMode);
        else
            ZELKSmsSendMessageWithoutBlockEx(szTag, ppshValues, &settings.sms, ZELK_SMS_CLASS_MANAGEMENT,
                                             nPrefixMode);
    }

    std::string targets;
    const struct {
        const char *word;
        const char *key;
    } kinds[] = {
        {"mobile", "pushservice_mobile_enabled"},
        {"msn", "pushservice_msn_enabled"},
        {"skype", "pushservice_skype_enabled"},
    };
    // Builds a comma-separated list: with mobile and skype on and msn filtered out it is
    // "mobile,skype".
    for (const auto &k : kinds) {
        if (PushSwitchOn(k.key) && BlZELKSysNotifyFilterIsEnabled(szTag, k.word, szFilterFile)) {
            if (!targets.empty())
                targets += ',';
            targets += k.word;
        }
    }
    // Having no push target is an ordinary success.
    if (targets.empty())
        return 0;

    const char *custom = szTemplateFolder != nullptr ? templateFile.c_str() : nullptr;
    if (ppshValues != nullptr) {
        ZELKPushserviceSendNotificationForToken("system", szTag, custom, targets.c_str(), ppshValues, nullptr,
                                                pContext);
        return 0;
    }
    // The caller gave no values, so push gets a table holding just the host name. A -1 from here
    // on does not mean that nothing was sent: desktop, mail and SMS are already done.
    char host[4096] = {};
    if (ZELKLnxGetHostname(host) < 0) {
        DISPATCH_LOG("ZELKLnxGetHostname failed.(%X)", YLIBCErrorGetCode());
        return -1;
    }
    PYLIBSZHASH hash = YLIBCSzHashAlloc(512);
    if (hash == nullptr) {
        DISPATCH_LOG("YLIBCSzHashAlloc failed.(%X)", YLIBCErrorGetCode());
        return -1;
    }
    if (YLIBCSzHashSetValue(&hash, "%HOSTNAME%", host) >= 0)
        ZELKPushserviceSendNotificationForToken("system", szTag, custom, targets.c_str(), &hash, nullptr, pContext);
    // The table belongs to this function and is freed whether or not the value could be set.
    YLIBCSzHashFree(hash);
    return 0;
}
