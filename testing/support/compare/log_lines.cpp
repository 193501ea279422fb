#include "testing/support/compare/log_lines.h"

namespace ylib_testing {

bool logLineHas(const SyslogCapture &log, const std::vector<std::string> &texts)
{
    // Wait for a line holding every text, not just the last one: another line
    // with that text can come in first.
    return !texts.empty() && log.waitForLine([&](const std::string &line) {
        for (const std::string &t : texts)
            if (line.find(t) == std::string::npos)
                return false;
        return true;
    });
}

} // namespace ylib_testing
