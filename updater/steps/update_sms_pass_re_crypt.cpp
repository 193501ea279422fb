/*
 * Re-enciphers the password in zelksms.conf: RecryptStored builds the new text from the stored
 * one, and it is written back only on success. A password that is empty or cannot be read counts
 * as nothing to do.
 */
#include <string>
#include <string.h>

#include "core/internal/secret_buffer.h"
#include "updater/steps/internal/pass_code.h"
#include "updater/steps/internal/pass_recrypt.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_file.h"

extern "C" int UpdateSmsPassReCrypt(void)
{
    constexpr const char *kSms = "/usr/zelk/etc/zelksms.conf";
    char stored[4095] = "";
    if (YLIBCFileGetSectionValue(kSms, "zelksms", "passwd", stored, sizeof stored) != 0 ||
        stored[0] == '\0')
        return 0;
    std::string next;
    int result = updt::steps::RecryptStored(stored, next);
    // Wiped before the result is looked at, so that success and failure both clear it.
    explicit_bzero(stored, sizeof stored);
    if (result == 0 &&
        YLIBCFileSetSectionValue(kSms, "zelksms", "passwd", next.c_str(), "%s=\"%s\"\n") != 0) {
        STEP_LOG("YLIBCFileSetKeyValue failed");
        result = -1;
    }
    ylib::WipeString(next);
    return result;
}
