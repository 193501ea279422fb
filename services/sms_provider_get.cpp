/*
 * Loads the section called szName into a new ZELKSMSPROVIDER, which the caller frees with
 * ZELKSmsProviderFree. Each key it asks for must be present, or the result is null.
 */
#include <cstdlib>
#include <cstring>

#include "core/internal/log.h"
#include "services/internal/sms_conf.h"
#include "zelk_sms.h"

PZELKSMSPROVIDER ZELKSmsProviderGet(const char *szName)
{
    if (szName == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    using namespace ylib::sms;
    SectionRecord<ZELKSMSPROVIDER, ZELKSmsProviderFree> section;
    if (!section.Made() || !section.Read(szName, "YLIBCFileGetSection() failed!!"))
        return nullptr;
    ZELKSMSPROVIDER *provider = &section.Get();
    auto key = [&](const char *name) { return section.Key(name); };
    // Takes a value instead of a key name, so that szName can be copied the same way as the values
    // looked up. A missing key fails without a log line here; a failed copy is logged.
    auto text = [&](const char *value, char *&field) {
        if (value == nullptr)
            return false;
        if (!Copy(value, field)) {
            YLOG_ERR("Out of memory!!");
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
    // Only the exact text "yes" turns SSL on: "Yes" or "1" leave it off.
    provider->blSSL = std::strcmp(ssl, "yes") == 0 ? 1 : 0;
    return section.Release();
}
