#include "zelk_ea.h"

#include <cstring>

#include "core/internal/log.h"
#include "ylib_proc.h"

// The folder reaches the tool as one argument of its own, never through a
// shell, so no escaping is needed and none can lose a character; the bound
// is the one an escaped path had to fit (8190 bytes, two per character).
extern "C" int EASetEADirAcl(const char *szPath)
{
    if (!szPath || std::strlen(szPath) * 2 >= 8190) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // The tool's exit status says nothing the caller acts on.
    (void)YLIBCProcExec(ZELK_EA_ACL_TOOL, "-set-eadir-acl", szPath, nullptr);
    return 0;
}
