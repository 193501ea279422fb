/*
 * Answers 1 when YLIB_INFO_CONF has use_rsyncd_conf set to yes, otherwise 0.
 */
#include "ylib_file.h"
#include "ylib_info.h"
#include "zelk_netbkp.h"

int BlZELKNetBkpUseRsyncdConf(void)
{
    return YLIBCFileCheckKeyValue(YLIB_INFO_CONF, "use_rsyncd_conf", "yes", 0) == 1 ? 1 : 0;
}
