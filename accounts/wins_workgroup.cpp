/*
 * Finds the domain's workgroup name by asking the listed servers in turn with the lookup tool. The
 * first valid name that fits the caller's buffer ends the search; it is saved to a file and then
 * copied out. A server that gives no such name is passed over, while a failed save ends the call.
 * Failures are also reported through WINIStateSet, where a later state replaces an earlier one.
 */
#include <cstring>
#include <string>
#include <syslog.h>

#include "accounts/internal/domain_tools.h"
#include "accounts/internal/join_steps.h"
#include "core/internal/log.h"
#include "core/internal/program_reader.h"
#include "zelk_wins.h"

namespace {

const char kWorkgroupStep[] = "WINIWorkgroup";
// Looked for as it stands, anywhere in a line; lines without it are skipped.
const char kGroupMark[] = "#1c$ - #GROUP$";

// The NetBIOS domain name the controller reports: the first group line
// that is not the Internet services' name. Empty when there is none.
std::string workgroup_of_controller(const std::string &entry, bool &runFailed)
{
    ylib::child::ProgramReader tool({ZELK_NMBLOOKUP_TOOL, "-A", entry});
    if (tool.Stream() == nullptr) {
        syslog(LOG_ERR, "%s(%d): %s fail", __func__, __LINE__, ZELK_NMBLOOKUP_TOOL);
        // Tells a tool that could not be started from one that ran and named no group, as both
        // return an empty name.
        runFailed = true;
        return {};
    }
    std::string found;
    for (std::string line; found.empty() && tool.ReadLine(line, 1024);) {
        if (line.find(kGroupMark) == std::string::npos || line.size() < 2)
            continue;
        // The first character is skipped and the name runs to the next blank. In "\tCORP  ..." the
        // blank is at 5, so 5 - 1 = 4 characters from index 1 give "CORP".
        std::string name = line.substr(1, line.find_first_of(" \t\r\n", 1) - 1);
        if (name == "INet~Services")
            continue;
        // The name goes into a file and the configuration: a tool's answer
        // outside the rule is not taken.
        if (!zelk::wins::JoinWorkgroupValid(name)) {
            syslog(LOG_ERR, "%s(%d) invalid workgroup name from %s", __func__, __LINE__,
                   entry.c_str());
            continue;
        }
        found = std::move(name);
    }
    tool.Close();
    return found;
}

}  // namespace

extern "C" int WINIWorkgroup(char *szBuf, int cbBuf, const char *szList)
{
    if (szBuf == nullptr || cbBuf <= 0 || szList == nullptr) {
        syslog(LOG_ERR, "%s(%d) bad parameter", __func__, __LINE__);
        WINIStateSet(kWorkgroupStep, ZELK_WIN_STATE_ERROR);
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    for (const std::string &entry : zelk::wins::ServerEntries(szList)) {
        bool runFailed = false;
        const std::string name = workgroup_of_controller(entry, runFailed);
        if (runFailed)
            WINIStateSet(kWorkgroupStep, ZELK_WIN_STATE_ERROR);
        // The copy below needs room for the closing null: a buffer of 16 takes at most 15
        // characters. A longer name counts as not found, and the next server is tried.
        if (name.empty() || name.size() >= static_cast<size_t>(cbBuf)) {
            syslog(LOG_ERR, "didn't find workgroup name!! check target=%s", entry.c_str());
            continue;
        }
        if (zelk::wins::JoinWriteFile(ZELK_WORKGROUP_FILE, "Workgroup: " + name + "\n", 0644) !=
            0) {
            syslog(LOG_ERR, "%s(%d) failed to write %s", __func__, __LINE__,
                   ZELK_WORKGROUP_FILE);
            WINIStateSet(kWorkgroupStep, ZELK_WIN_STATE_ERROR);
            return -1;
        }
        // Done only after the save, so szBuf is untouched whenever -1 is returned.
        std::memcpy(szBuf, name.c_str(), name.size() + 1);
        syslog(LOG_ERR, "get domain workgroup:%s", name.c_str());
        return 0;
    }
    WINIStateSet(kWorkgroupStep, ZELK_WIN_STATE_NO_WG);
    return -1;
}
