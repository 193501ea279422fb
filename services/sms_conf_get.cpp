#include <cstdlib>
#include <cstring>
#include <string.h>

#include "core/internal/log.h"
#include "ylib_cipher.h"
#include "ylib_file.h"
#include "zelk_sms.h"

PZELKSMSCONF ZELKSmsConfGet(void)
{
    PYLIBSZHASH hash = YLIBCSzHashAlloc(512);
    auto *conf = static_cast<PZELKSMSCONF>(std::calloc(1, sizeof(ZELKSMSCONF)));
    if (hash == nullptr || conf == nullptr) {
        YLOG_ERR("Out of memory!!");
        YLIBCSzHashFree(hash);
        std::free(conf);
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return nullptr;
    }
    struct Owned {
        PYLIBSZHASH &hash;
        PZELKSMSCONF &conf;
        ~Owned()
        {
            YLIBCSzHashFree(hash);
            ZELKSmsConfFree(conf);
        }
    } owned{hash, conf};

    const int count = YLIBCFileGetSection(ZELK_SMS_CONF, ZELK_SMS_SECTION, &hash);
    if (count < 0) {
        YLOG_ERR("Fail to get sms configuration. szFile=[%s], zelkerr=[0x%04X]", ZELK_SMS_CONF,
                 YLIBCErrorGetCode());
        return nullptr;
    }
    if (count == 0) {
        YLIB_SET_ERR(YLIB_ERR_SECTION);
        return nullptr;
    }
    auto key = [&](const char *name) -> const char * {
        const char *value = YLIBCSzHashGetValue(hash, name);
        if (value == nullptr) {
            YLIB_SET_ERR(YLIB_ERR_NOT_FOUND);
            YLOG_ERR("Fail to get key [%s] from %s", name, ZELK_SMS_CONF);
        }
        return value;
    };
    auto text = [&](const char *name, char *&field) {
        const char *value = key(name);
        if (value == nullptr)
            return false;
        field = ::strdup(value);
        if (field == nullptr) {
            YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
            return false;
        }
        return true;
    };
    const char *enable = key("sms_enable");
    if (enable == nullptr)
        return nullptr;
    conf->blEnable = std::strcmp(enable, "yes") == 0 ? 1 : 0;
    if (!text("server", conf->szServer) || !text("user", conf->szUser))
        return nullptr;
    const char *crypted = key("passwd");
    if (crypted == nullptr)
        return nullptr;
    char plain[25] = {};
    if (crypted[0] != '\0' && YLIBCryptSzDecrypt(crypted, plain, sizeof plain) == nullptr) {
        syslog(LOG_DEBUG, "%s:%d YLIBCryptSzDecrypt failed", __FILE_NAME__, __LINE__);
        explicit_bzero(plain, sizeof plain);
        return nullptr;
    }
    conf->szPass = ::strdup(plain);
    explicit_bzero(plain, sizeof plain);
    if (conf->szPass == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return nullptr;
    }
    if (!text("phone1code", conf->szPhone1Code) || !text("phone1num", conf->szPhone1Num) ||
        !text("phone2code", conf->szPhone2Code) || !text("phone2num", conf->szPhone2Num))
        return nullptr;
    const char *interval = key("interval");
    if (interval == nullptr)
        return nullptr;
    conf->interval = std::atoi(interval);
    PZELKSMSCONF result = conf;
    conf = nullptr;
    return result;
}
