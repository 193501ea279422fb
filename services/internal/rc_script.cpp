/*
 * Runs an executable script with one action word and turns every negative run status into -1.
 */
#include "services/internal/rc_script.h"

#include <unistd.h>

#include "ylib_proc.h"

namespace ylib::svc {

int RunRcScript(const char *szScript, const char *szAction)
{
    if (::access(szScript, X_OK) != 0)
        return -1;
    const int status = YLIBCProcExec(szScript, szAction, static_cast<const char *>(nullptr));
    return status < 0 ? -1 : status;
}

} // namespace ylib::svc
