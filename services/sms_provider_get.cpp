#include <cstdlib>
#include <cstring>

#include "core/internal/log.h"
#include "ylib_file.h"
#include "zelk_sms.h"

PZELKSMSPROVIDER ZELKSmsProviderGet(const char *szName)
{
    if (szName == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    PYLIBSZHASH hash = YLIBCSzHashAlloc(512);
    auto *provider = static_cast<PZELKSMSPROVIDER>(std::calloc(1, sizeof(ZELKSMSPROVIDER)));
    if (hash == nullptr || provider == nullptr) {
        YLOG_ERR("Out of memory!!");
        YLIBCSzHashFree(hash);
        std::free(provider);
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return nullptr;
    }
    struct Owned {
        PYLIBSZHASH &hash;
        PZELKSMSPROVIDER &provider;
        ~Owned()
        {
            YLIBCSzHashFree(hash);
            ZELKSmsProviderFree(provider);
        }
    } owned{hash, provider};

    const int count = YLIBCFileGetSection(ZELK_SMS_CONF, szName, &hash);
    if (count < 0) {
        YLOG_ERR("YLIBCFileGetSection() failed!! szFile=[%s], zelkerr=[0x%04X]", ZELK_SMS_CONF,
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
    auto text = [&](const char *value, char *&field) {
        if (value == nullptr)
            return false;
        field = ::strdup(value);
        if (field == nullptr) {
            YLOG_ERR("Out of memory!!");
            YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
            return false;
        }
        return true;
    };
    const char *port = key("port");
    if (port == nullptr)
        return nullptr;
    provider->port = std::atoi(port);
    if (!text(szName, provider->szName) || !text(key("url"), provider->szUrl) ||
        !text(key("template"), provider->szTemplate) || !text(key("sepchar"), provider->szSepChar))
        return nullptr;
    const char *ssl = key("needssl");
    if (ssl == nullptr)
        return nullptr;
    provider->blSSL = std::strcmp(ssl, "yes") == 0 ? 1 : 0;
    PZELKSMSPROVIDER result = provider;
    provider = nullptr;
    return result;
}
