#include <cstring>
#include <string.h>

#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_cipher.h"
#include "ylib_file.h"
#include "ylib_info.h"

// The cipher text may hold zero bytes: it is encoded whole, with the plain
// text's length, never up to its first zero.
extern "C" int UpdateEventPassCrypt(void)
{
    char plain[4095] = "";
    if (YLIBCFileGetKeyValue(YLIB_INFO_CONF, "eventpass", plain, sizeof plain, 0) <= 0) return 0;
    const size_t len = strlen(plain);
    char cipher[4095] = "";
    int result = 0;
    const char *encoded = nullptr;
    if (ZELKStrCrypt(plain, cipher, sizeof cipher) != 0 ||
        (encoded = SzBase64EncodeBuf(cipher, len)) == nullptr) {
        result = -1;
    } else if (YLIBCFileSetKeyValue(YLIB_INFO_CONF, "eventpasscrypted", encoded, "%s=\"%s\"\n") <
               0) {
        STEP_LOG("YLIBCFileSetKeyValue failed");
        result = -1;
    } else if (YLIBCFileRemoveKey(YLIB_INFO_CONF, "eventpass") < 0) {
        STEP_LOG("YLIBCFileRemoveKey failed");
        result = -1;
    }
    explicit_bzero(plain, sizeof plain);
    explicit_bzero(cipher, sizeof cipher);
    return result;
}
