#include <strings.h>

#include "core/internal/log.h"
#include "core/internal/program_reader.h"
#include "ylib_info.h"

extern "C" int YLIBCINFOIsSupportRaid(void)
{
    ylib::child::ProgramReader tool({"/bin/get_key_value", YLIB_INFO_DEFAULTS_CONF, "supportraid"});
    if (!tool.Stream()) {
        YLOG_ERR("Failed to popen cmd = '%s', errno=%m",
                 "/bin/get_key_value " YLIB_INFO_DEFAULTS_CONF " supportraid");
        return 0;
    }
    std::string line;
    if (!tool.ReadLine(line, 8))
        return 0;
    return strncasecmp(line.c_str(), "yes", 3) == 0 ? 1 : 0;
}
