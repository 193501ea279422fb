/*
 * Tells whether log events are also sent to the remote syslog.
 */
#include <cstring>

#include "core/internal/error_keep.h"
#include "ylib_file.h"
#include "zelk_log.h"

extern "C" int BlZELKLogIsRemoteSyslogEnabled(void)
{
    ylib::ErrorStateKeeper keep;  // a missing file or key means "off"
    char value[16] = "";
    // The comparison is exact: "Yes" or "1" counts as off.
    return YLIBCFileGetKeyValue(ZELK_SYSLOG_CONF, "server_enable", value, sizeof value, 0) > 0 &&
                   std::strcmp(value, "yes") == 0
               ? 1
               : 0;
}
