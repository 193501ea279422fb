#include <cstdio>
#include <memory>
#include <strings.h>

#include "core/internal/log.h"
#include "ylib_info.h"

namespace {

struct PipeClose {
    void operator()(FILE *fp) const { pclose(fp); }
};

}  // namespace

extern "C" int YLIBCINFOIsSupportRaid(void)
{
    // A literal command line: nothing from outside reaches the shell.
    static const char kCmd[] = "/bin/get_key_value " YLIB_INFO_DEFAULTS_CONF " supportraid";
    std::unique_ptr<FILE, PipeClose> pipe(popen(kCmd, "re"));
    if (!pipe) {
        YLOG_ERR("Failed to popen cmd = '%s', errno=%m", kCmd);
        return 0;
    }
    char szLine[8] = {};
    if (std::fgets(szLine, sizeof szLine, pipe.get()) == nullptr)
        return 0;
    return strncasecmp(szLine, "yes", 3) == 0 ? 1 : 0;
}
