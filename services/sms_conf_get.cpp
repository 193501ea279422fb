/*
 * Reads the SMS section into a new ZELKSMSCONF, which the caller frees with ZELKSmsConfFree. Each
 * key it asks for must be present, and a missing one makes the whole call return null. The
 * password is stored encrypted and is decrypted through a stack buffer that is wiped on success
 * and on failure.
 */
#include <cstdlib>
#include <cstring>
#include <string.h>

#include "core/internal/log.h"
#include "services/internal/sms_conf.h"
#include "ylib_cipher.h"
#include "zelk_sms.h"

PZELKSMSCONF ZELKSmsConfGet(void)
{
    using namespace ylib::sms;
    SectionRecord<ZELKSMSCONF, ZELKSmsConfFree> section;
    if (!section.Made() || !section.Read(ZELK_SMS_SECTION, "Fail to get sms configuration."))
        return nullptr;
    ZELKSMSCONF *conf = &section.Get();
    auto key = [&](const char *name) { return section.Key(name); };
    auto text = [&](const char *name, char *&field) {
        const char *value = key(name);
        return value != nullptr && Copy(value, field);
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
    // Holds up to 24 characters and the terminator.
    char plain[25] = {};
    // An empty stored value skips decryption, and the zeroed buffer is then copied as an empty
    // password.
    if (crypted[0] != '\0' && YLIBCryptSzDecrypt(crypted, plain, sizeof plain) == nullptr) {
        syslog(LOG_DEBUG, "%s:%d YLIBCryptSzDecrypt failed", __FILE_NAME__, __LINE__);
        explicit_bzero(plain, sizeof plain);
        return nullptr;
    }
    // The result is kept in a variable so that the plain text is wiped before the failure return.
    const bool copied = Copy(plain, conf->szPass);
    explicit_bzero(plain, sizeof plain);
    if (!copied)
        return nullptr;
    if (!text("phone1code", conf->szPhone1Code) || !text("phone1num", conf->szPhone1Num) ||
        !text("phone2code", conf->szPhone2Code) || !text("phone2num", conf->szPhone2Num))
        return nullptr;
    const char *interval = key("interval");
    if (interval == nullptr)
        return nullptr;
    // Text that is no number gives 0, which ZELKSmsGet turns into no interval check.
    conf->interval = std::atoi(interval);
    return section.Release();
}
