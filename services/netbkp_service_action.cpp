#include <cstring>

#include "core/internal/log.h"
#include "services/internal/netbkp.h"
#include "core/internal/rc_script.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "zelk_netbkp.h"

int ZELKNetBkpServiceAction(int action)
{
    if (action != ZELK_NETBKP_STOP && action != ZELK_NETBKP_START) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const char *word = action == ZELK_NETBKP_STOP ? "stop" : "start";
    // A script's own exit status is not a failure; only one that cannot run.
    if (ylib::rc::RunRcScript(ylib::netbkp::kRsyncdScript, word) < 0 ||
        ylib::rc::RunRcScript(ylib::netbkp::kNetbkpdScript, word) < 0)
        return -1;
    char ssh[16] = {};
    if (YLIBCFileGetKeyValue(YLIB_INFO_DEFAULTS_CONF, "supportssh", ssh, sizeof ssh, 0) < 0) {
        YLIB_SET_ERR(YLIB_ERR_READ);
        return -1;
    }
    if (std::strcmp(ssh, "yes") != 0)
        return 0;
    // SSH is never stopped with the backup services: it serves the shell too.
    const char *sshWord = action == ZELK_NETBKP_START ? "start" : "restart";
    return ylib::rc::RunRcScript(ylib::netbkp::kSshdScript, sshWord) < 0 ? -1 : 0;
}
