#include <cerrno>
#include <initializer_list>
#include <unistd.h>

#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_proc.h"

extern "C" int UpdateMoveServerCACrt(void)
{
    if (access("/usr/zelk/apache/conf/server-ca.crt", F_OK) != 0)
        return 0;
    for (const char *cmd :
         {"/bin/mkdir -p /usr/zelk/etc/ssl/ssl.intercrt",
          "/bin/cp /usr/zelk/apache/conf/server-ca.crt "
          "'/usr/zelk/etc/ssl/ssl.intercrt/server-ca.crt'"}) {
        if (YLIBCProcSystem(cmd) != 0) {
            STEP_LOG("%s failed.(errno:%d/%m)", cmd, errno);
            return -1;
        }
    }
    YLIBCProcSystem("/bin/rm /usr/zelk/apache/conf/server-ca.crt");
    return 0;
}
