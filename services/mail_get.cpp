/*
 * Loads the notification mail settings from YLIB_INFO_CONF into a struct whose texts are heap
 * copies. One 256-byte buffer serves the keys in turn, so a value has to be copied or parsed
 * before the next read. A failed read, decryption or copy leaves through one exit that empties the
 * struct again; after success the caller releases it with ZELKMailFree.
 */
#include <cstdlib>
#include <cstring>
#include <string.h>
#include <strings.h>

#include "core/internal/log.h"
#include "services/internal/notify.h"
#include "ylib_cipher.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "zelk_mail.h"

namespace {

// The key's value (empty when absent); false when the file cannot be read or
// the value is longer than 255 characters.
bool ReadEventKey(const char *key, char (&value)[256])
{
    value[0] = '\0';
    return YLIBCFileGetKeyValue(YLIB_INFO_CONF, key, value, sizeof value, 0) >= 0;
}

char *Copy(const char *text)
{
    return ::strdup(text);
}

} // namespace

int ZELKMailGet(ZELKMAIL *pMail)
{
    if (pMail == nullptr) {
        NLOG_ERR("Bad parameter.");
        return -1;
    }
    *pMail = ZELKMAIL{};
    char value[256];
    // Freeing a half-filled struct works because it was cleared first: the fields not reached yet
    // are null.
    auto fail = [&]() {
        ZELKMailFree(pMail);
        *pMail = ZELKMAIL{};
        explicit_bzero(value, sizeof value);
        return -1;
    };
    if (!ReadEventKey("eventsmtp", value)) {
        NLOG_ERR("Failed to get SMTP server setting.");
        return fail();
    }
    if ((pMail->szServer = Copy(value)) == nullptr)
        return fail();
    if (!ReadEventKey("eventport", value)) {
        NLOG_ERR("Failed to get SMTP port setting.");
        return fail();
    }
    // An empty or non-numeric value parses to 0 and so becomes 25, while "587" stays 587.
    pMail->port = std::atoi(value);
    if (pMail->port == 0)
        pMail->port = 25;
    if (!ReadEventKey("eventauth", value)) {
        NLOG_ERR("Failed to get SMTP auth setting.");
        return fail();
    }
    pMail->blAuth = strcasecmp(value, "yes") == 0 ? 1 : 0;
    if (!ReadEventKey("eventuser", value)) {
        NLOG_ERR("Failed to get SMTP auth user.");
        return fail();
    }
    if ((pMail->szUser = Copy(value)) == nullptr)
        return fail();
    if (!ReadEventKey("eventpasscrypted", value)) {
        NLOG_ERR("Failed to get SMTP auth pass.");
        return fail();
    }
    {
        // The clear text lives in this block only until it is copied to szPass, and is wiped on
        // both ways out. An empty stored value skips the decryption and gives an empty password,
        // not a null one.
        char plain[4097] = {};
        if (value[0] != '\0' && YLIBCryptSzDecrypt(value, plain, sizeof plain) == nullptr) {
            YLOG_ERR("YLIBCryptSzDecrypt failed");
            explicit_bzero(plain, sizeof plain);
            return fail();
        }
        pMail->szPass = Copy(plain);
        explicit_bzero(plain, sizeof plain);
        if (pMail->szPass == nullptr)
            return fail();
    }
    if (!ReadEventKey("eventusessl", value)) {
        NLOG_ERR("Failed to get SMTP auth setting.");
        return fail();
    }
    pMail->blSSL = strcasecmp(value, "yes") == 0 ? 1 : 0;
    if (!ReadEventKey("eventmail1", value)) {
        NLOG_ERR("Failed to get the first notification mail address.");
        return fail();
    }
    if ((pMail->szMail1 = Copy(value)) == nullptr)
        return fail();
    if (!ReadEventKey("eventmail2", value)) {
        NLOG_ERR("Failed to get the second notification mail address.");
        return fail();
    }
    if ((pMail->szMail2 = Copy(value)) == nullptr)
        return fail();
    if (!ReadEventKey("eventsubjectprefix", value)) {
        NLOG_ERR("Failed to get notification mail subject prefix.");
        return fail();
    }
    // szTemplateDir is not read from the file and stays null until ZELKMailTemplateDirSet fills
    // it.
    if ((pMail->szSubjectPrefix = Copy(value)) == nullptr)
        return fail();
    // A short later value can leave the tail of the stored password in the buffer.
    explicit_bzero(value, sizeof value);
    return 0;
}
