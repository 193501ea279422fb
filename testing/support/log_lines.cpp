/*
 * Waits for the last text, then wants one line holding every text, in whatever order; an empty
 * list gives false.
 */
#include "testing/support/log_lines.h"

namespace ylib_testing {

bool logLineHas(const SyslogCapture &log, const std::vector<std::string> &texts)
{
    if (texts.empty() || !log.waitFor(texts.back()))
        return false;
    for (const std::string &line : log.lines()) {
        bool all = true;
        for (const std::string &t : texts)
            all = all && line.find(t) != std::string::npos;
        if (all)
            return true;
    }
    return false;
}

} // namespace ylib_testing
