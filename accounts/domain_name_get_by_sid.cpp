/*
 * Asks the tool ZELK_WBINFO_TOOL for the name behind a SID and takes the first line of its output.
 * The newline and the trailing account type are cut off before the name is copied to the caller's
 * buffer.
 */
#include <cstring>
#include <string>

#include "core/internal/log.h"
#include "core/internal/program_reader.h"
#include "zelk_wins.h"

extern "C" int ZELKDomainNameGetBySid(const char *szSID, char *szName, int cbName)
{
    if (szSID == nullptr || szName == nullptr || cbName <= 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ylib::child::ProgramReader tool({ZELK_WBINFO_TOOL, "-s", szSID});
    if (tool.Stream() == nullptr) {
        YLOG_ERR("%s fail.", ZELK_WBINFO_TOOL);
        return -1;
    }
    std::string line;
    if (!tool.ReadLine(line, 1024)) {
        YLOG_ERR("Get name fail. sid=%s", szSID);
        return -1;
    }
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    // "CORP\Domain Admins 2": the name, a blank and the account type.
    const size_t blank = line.rfind(' ');
    // The cut is at the last blank because the name may hold blanks itself.
    if (blank != std::string::npos)
        line.resize(blank);
    // The terminator needs a byte too, so a name of cbName characters is already too long.
    if (line.size() >= static_cast<size_t>(cbName)) {
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
        return -1;
    }
    std::memcpy(szName, line.c_str(), line.size() + 1);
    return 0;
}
