/*
 * Builds the settings for a send from two sources: the SMS configuration and the provider section
 * that its szServer names. The strings are duplicated into a local ZELKSMS, so both source records
 * can be freed before returning, and pSms is written only on success. The caller releases the
 * result with ZELKSmsFree.
 */
#include <cstring>
#include <string>

#include "core/internal/log.h"
#include "zelk_sms.h"

int ZELKSmsGet(ZELKSMS *pSms)
{
    if (pSms == nullptr) {
        YLOG_ERR("Bad parameter.");
        return -1;
    }
    PZELKSMSCONF conf = ZELKSmsConfGet();
    if (conf == nullptr) {
        YLOG_ERR("ZELKSmsConfGet() failed!! zelkerr=[0x%04X]", YLIBCErrorGetCode());
        return -1;
    }
    PZELKSMSPROVIDER provider = ZELKSmsProviderGet(conf->szServer);
    if (provider == nullptr) {
        YLOG_ERR("ZELKSmsProviderGet() failed for the configured provider. zelkerr=[0x%04X]",
                 YLIBCErrorGetCode());
        ZELKSmsConfFree(conf);
        return -1;
    }
    // Code and number are joined with nothing between them: "1" and "5550100" give "15550100". A
    // leading "+" is left to ZELKSmsSendMessageEx.
    const std::string phone1 = std::string(conf->szPhone1Code) + conf->szPhone1Num;
    const std::string phone2 = std::string(conf->szPhone2Code) + conf->szPhone2Num;
    int result = -1;
    // Zeroed at the start, so szTemplateDir stays null and ZELKSmsFree can run on a partly filled
    // structure.
    ZELKSMS sms{};
    if (phone1.size() > ZELK_SMS_PHONE_MAX || phone2.size() > ZELK_SMS_PHONE_MAX) {
        YLOG_ERR("A phone number is longer than %d characters.", ZELK_SMS_PHONE_MAX);
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
    } else {
        sms.szServer = ::strdup(conf->szServer);
        sms.szUser = ::strdup(conf->szUser);
        sms.szPass = ::strdup(conf->szPass);
        sms.interval = conf->interval;
        // An interval of 0 or less makes ZELKSmsIntervalCheck let each message pass.
        sms.blIntervalCheck = conf->interval > 0 ? 1 : 0;
        sms.port = provider->port;
        sms.blSSL = provider->blSSL;
        sms.szSepChar = ::strdup(provider->szSepChar);
        sms.szTemplate = ::strdup(provider->szTemplate);
        sms.szPhone1 = ::strdup(phone1.c_str());
        sms.szPhone2 = ::strdup(phone2.c_str());
        if (sms.szServer && sms.szUser && sms.szPass && sms.szSepChar && sms.szTemplate &&
            sms.szPhone1 && sms.szPhone2) {
            result = 0;
        } else {
            YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
            ZELKSmsFree(&sms);
        }
    }
    ZELKSmsConfFree(conf);
    ZELKSmsProviderFree(provider);
    if (result == 0) {
        *pSms = sms;
    }
    return result;
}
