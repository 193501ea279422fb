/*
 * Answers the SMS enable flag as 1 or 0, copied out before the configuration is freed; a failed
 * read counts as disabled.
 */
#include "core/internal/log.h"
#include "zelk_sms.h"

int BlZELKSmsIsEnabled(void)
{
    PZELKSMSCONF conf = ZELKSmsConfGet();
    if (conf == nullptr) {
        YLOG_ERR("Fail to get sms configuration!! zelkerr=[0x%04X]", YLIBCErrorGetCode());
        return 0;
    }
    const int enabled = conf->blEnable ? 1 : 0;
    ZELKSmsConfFree(conf);
    return enabled;
}
