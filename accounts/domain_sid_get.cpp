/*
 * Finds the SID of the domain that WINIQuery1 names, by running the tool with "-D" and scanning
 * its output for the "SID" line. The result is 1 with the SID copied out, 0 when either flag from
 * the query is 0, and -1 on failure.
 */
#include <cstring>
#include <string>

#include "core/internal/log.h"
#include "core/internal/program_reader.h"
#include "zelk_wins.h"

extern "C" int ZELKDomainSidGet(char *szSID, int cbSID)
{
    YLIB_CHECK_ARG(((void *)0) != szSID, -1);
    YLIB_CHECK_ARG(0 < cbSID, -1);
    char name[256] = {};
    int domain = 0;
    int samba = 0;
    if (WINIQuery1(name, sizeof name, &domain, &samba) != 0)
        return -1;
    // szSID is left untouched here, so callers must check for 1 before they read it.
    if (domain == 0 || samba == 0)
        return 0;
    ylib::child::ProgramReader tool({ZELK_WBINFO_TOOL, "-D", name});
    if (tool.Stream() == nullptr) {
        YLOG_ERR("Execute %s failed!", ZELK_WBINFO_TOOL);
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    // "SID               : S-1-5-21-..."
    for (std::string line; tool.ReadLine(line, 1024);) {
        const size_t colon = line.find(':');
        if (line.rfind("SID", 0) != 0 || colon == std::string::npos)
            continue;
        // The 2 skips the colon and the blank after it. The min keeps substr from throwing when
        // the line ends at the colon.
        std::string sid = line.substr(std::min(colon + 2, line.size()));
        if (!sid.empty() && sid.back() == '\n')
            sid.pop_back();
        if (sid.size() >= static_cast<size_t>(cbSID)) {
            YLIB_SET_ERR(YLIB_ERR_NO_SPACE);
            return -1;
        }
        std::memcpy(szSID, sid.c_str(), sid.size() + 1);
        return 1;
    }
    YLIB_SET_ERR(ZELK_ERR_NO_SID);
    return -1;
}
