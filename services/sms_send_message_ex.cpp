#include <cstring>
#include <string>
#include <string.h>

#include "core/internal/log.h"
#include "core/internal/secret_buffer.h"
#include "services/internal/notify.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "ylib_proc.h"
#include "zelk_notify.h"
#include "zelk_sms.h"

namespace {

constexpr std::size_t kUrlMax = ZELK_SMS_URL_SIZE - 1;

// The settings copy of one send, its password wiped when it goes.
struct Settings {
    ZELKSMS sms{};
    ~Settings() { ZELKSmsFree(&sms); }
};

// Replaces the first field by value; false when the field is missing or
// the URL would grow past its limit.
bool Fill(std::string &url, const char *field, const std::string &value)
{
    const std::size_t at = url.find(field);
    if (at == std::string::npos)
        return false;
    const std::size_t len = std::strlen(field);
    if (url.size() - len + value.size() > kUrlMax)
        return false;
    url.replace(at, len, value);
    return true;
}

// The phone text by the prefix mode, encoded for the URL (its "+" becomes
// "%2B"); none when it is longer than the phone limit.
bool PhoneText(const char *phone, int which, int mode, std::string &out)
{
    std::string text = phone != nullptr ? phone : "";
    bool plus = mode == 1;
    if (mode == 2) {
        const std::string key = "sms_phone" + std::to_string(which) + "_prefix";
        char value[64] = {};
        const int got = YLIBCFileGetKeyValue(YLIB_INFO_CONF, key.c_str(), value, sizeof value, 0);
        const bool emptyPrefix =
            got > 0 && (value[0] == '\0' || std::strcmp(value, "\"\"") == 0);
        plus = !emptyPrefix;
    }
    if (plus)
        text = "+" + text;
    if (text.size() > ZELK_SMS_PHONE_MAX)
        return false;
    out = ylib::notify::PercentEncode(text);
    return true;
}

// wget gets the URL on its standard input: neither the password nor the
// text ever shows in a command line, and no shell sees them. Certificates
// are verified (wget's default, never switched off here).
void Fetch(const std::string &url)
{
    static const char *const argv[] = {"wget", "-q", "-O", "-", "--tries=1", "--timeout=60",
                                       "-i", "-", nullptr};
    std::string line = url + "\n";
    const ylib::StringWiper wipeLine(line); // it holds the password
    YLIBCProcExecWithSecret(ZELK_SMS_WGET, argv, nullptr, line.c_str(), -1, -1);
}

} // namespace

void ZELKSmsSendMessageEx(const char *szTag, PYLIBSZHASH *ppshValues, const ZELKSMS *pSms,
                          int nClass, int nPrefixMode)
{
    Settings settings;
    if ((pSms != nullptr ? ZELKSmsDup(&settings.sms, pSms) : ZELKSmsGet(&settings.sms)) != 0) {
        YLOG_ERR("Failed to get SMS setting.");
        return;
    }
    const ZELKSMS &sms = settings.sms;
    if (ZELKSmsIntervalCheck(sms.blIntervalCheck, sms.interval, nClass) != 0) {
        YLOG_ERR("Failed to check interval.");
        return;
    }
    char lang[8] = {};
    if (YLIBCFileGetKeyValue(YLIB_INFO_CONF, "maillang", lang, sizeof lang, 0) <= 0) {
        YLOG_ERR("Failed to get maillang, use enu instead.");
        std::strcpy(lang, "enu");
    }
    char text[ZELK_SMS_TEXT_SIZE] = {};
    if (ZELKSmsReadByTagAndConvert(lang, szTag, sms.szSepChar != nullptr ? sms.szSepChar : "",
                                   text, sizeof text, ppshValues, sms.szTemplateDir) != 0) {
        YLOG_ERR("Failed to get SMS message content.");
        return;
    }
    // The encoded values hold no "@", so none can fill another field.
    // Both URLs hold the password.
    std::string url = sms.szTemplate != nullptr ? sms.szTemplate : "";
    const ylib::StringWiper wipeUrl(url);
    if (url.size() > kUrlMax ||
        !Fill(url, "@@USER@@", ylib::notify::PercentEncode(sms.szUser ? sms.szUser : "")) ||
        !Fill(url, "@@PASS@@", ylib::notify::PercentEncode(sms.szPass ? sms.szPass : "")) ||
        !Fill(url, "@@TEXT@@", text)) {
        YLOG_ERR("Failed to replace URL template.");
        return;
    }
    const bool second = sms.szPhone2 != nullptr && sms.szPhone2[0] != '\0';
    std::string url2 = second ? url : std::string();
    const ylib::StringWiper wipeUrl2(url2);
    std::string phone;
    if (!PhoneText(sms.szPhone1, 1, nPrefixMode, phone)) {
        YLOG_ERR("Failed to replace + to %%2B.");
        return;
    }
    if (!Fill(url, "@@PHONE@@", phone)) {
        YLOG_ERR("Failed to replace URL template.");
        return;
    }
    Fetch(url);
    syslog(LOG_DEBUG, "%s:%d 1st phone cmd: %s", __FILE_NAME__, __LINE__,
           "wget of the provider's URL for phone 1");
    if (!second)
        return;
    if (!PhoneText(sms.szPhone2, 2, nPrefixMode, phone)) {
        YLOG_ERR("Failed to replace + to %%2B.");
        return;
    }
    if (!Fill(url2, "@@PHONE@@", phone)) {
        YLOG_ERR("Failed to replace URL template.");
        return;
    }
    Fetch(url2);
    syslog(LOG_DEBUG, "%s:%d 2nd phone cmd: %s", __FILE_NAME__, __LINE__,
           "wget of the provider's URL for phone 2");
}
