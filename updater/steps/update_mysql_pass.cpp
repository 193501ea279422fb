/*
 * Passes the password stored in the MySQL password file through UpdateEncryptPassCode and writes
 * the outcome back under the same key. A missing file or an absent password leaves nothing to do.
 */
#include <cstring>
#include <string.h>

#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "ylib_file.h"

extern "C" int UpdateMySQLPass(void)
{
    constexpr const char *kFile = "/etc/mysql.pass";
    char pass[769] = "";
    int result = 0;
    const int got = YLIBCFileGetKeyValue(kFile, "password", pass, sizeof pass, 0);
    if (got < 0 && YLIBCErrorGetCode() == YLIB_ERR_OPEN) {
        STEP_LOG("Not found /etc/mysql.pass");
    } else if (got < 0) {
        STEP_LOG("failed!! [0x%04X %s:%d]", YLIBCErrorGetCode(), YLIBCErrorGetFile(),
                 YLIBCErrorGetLine());
        result = -1;
    } else if (got > 0) {
        char *next = nullptr;
        // With no usable new text the stored password stays as it is.
        if (UpdateEncryptPassCode(pass, static_cast<int>(strlen(pass)), &next) != 0 ||
            next == nullptr || next[0] == '\0') {
            STEP_LOG("Get empty pass word!!\n");
        } else if (YLIBCFileSetKeyValue(kFile, "password", next, "%s=\"%s\"\n") < 0) {
            result = -1;
        }
    }
    // Wipes the password read from the file, on every path through the step.
    explicit_bzero(pass, sizeof pass);
    STEP_LOG_ERR_EQ("UpdateMySQLPass", result);
    // Failures show only in the log line above; the caller gets 0.
    return 0;
}
