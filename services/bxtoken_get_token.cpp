/*
 * Takes the custom serial number, or the flash one when that fails or is empty, and makes the
 * token from it. The serial is copied out last, so a failure leaves szSerial untouched.
 */
#include <algorithm>
#include <cstring>
#include <syslog.h>

#include "core/internal/log.h"
#include "ylib_volume.h"
#include "zelk_pushservice.h"

extern "C" int ZELKBxtokenGetToken(char *szSerial, int cbSerial, char *szToken, int cbToken)
{
    if (szSerial == nullptr || cbSerial < 1 || szToken == nullptr || cbToken < 1) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // The whole serial number makes the token, whatever the caller's buffer
    // holds of it.
    char serial[32] = {};
    if (ZELKCustomSerialNumberGet(serial, sizeof serial) != 0 || serial[0] == '\0') {
        // Clears what the custom read may have left, so the flash serial starts from an empty
        // buffer.
        std::memset(serial, 0, sizeof serial);
        if (ZELKSerialNumberGet(serial, 11) != 0) {
            YLOG_ERR("Failed to get serial number from flash. [0x%04X %s:%d]", YLIBCErrorGetCode(),
                     YLIBCErrorGetFile(), YLIBCErrorGetLine());
            return -1;
        }
    }
    if (ZELKBxtokenGenerateToken(serial, szToken, cbToken) != 0) {
        syslog(LOG_ERR, "ZELKBxtokenGenerateToken Failed");
        return -1;
    }
    // With cbSerial 5 the caller gets four characters and a terminator.
    const std::size_t n = std::min(std::strlen(serial), static_cast<std::size_t>(cbSerial - 1));
    std::memcpy(szSerial, serial, n);
    szSerial[n] = '\0';
    return 0;
}
