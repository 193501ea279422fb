/*
 * Asks an external key reader for the supportraid setting and sorts the answer into yes, no or
 * unknown. The C function turns unknown into 0, so a caller that must tell a failure from a no
 * needs SupportsRaid.
 */
#include <strings.h>

#include "core/internal/defaults_file.h"
#include "core/internal/log.h"
#include "core/internal/program_reader.h"
#include "ylib_info.h"

namespace ylib::info {

std::optional<bool> SupportsRaid()
{
    child::ProgramReader tool({"/bin/get_key_value", YLIB_INFO_DEFAULTS_CONF, "supportraid"});
    if (!tool.Stream()) {
        YLOG_ERR("Failed to popen cmd = '%s', errno=%m",
                 "/bin/get_key_value " YLIB_INFO_DEFAULTS_CONF " supportraid");
        return std::nullopt;
    }
    std::string line;
    const bool any = tool.ReadLine(line, 256);
    const int status = tool.Close();
    // Status 1 without output counts as a plain no, so it must be tested before the check below,
    // which takes any status but 0 as a failure.
    if (status == 1 && !any)
        return false;
    // An answer without its line end was cut: "ye" is no "no".
    if (status != 0 || tool.Cut() || (any && line.back() != '\n')) {
        YLOG_ERR("'/bin/get_key_value %s supportraid' did not end well (status %d)",
                 YLIB_INFO_DEFAULTS_CONF, status);
        return std::nullopt;
    }
    // Three letters decide, in either case: "YES\n" is true, and so is "yes1\n". A good end
    // without any line is false.
    return any && strncasecmp(line.c_str(), "yes", 3) == 0;
}

}  // namespace ylib::info

extern "C" int YLIBCINFOIsSupportRaid(void)
{
    return ylib::info::SupportsRaid().value_or(false) ? 1 : 0;
}
