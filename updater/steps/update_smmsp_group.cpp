#include <string>
#include <string_view>
#include <vector>

#include "updater/steps/internal/account_cleanup.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "ylib_file.h"

namespace {

constexpr const char *kGroupFile = "/etc/group";
constexpr const char *kKey = "smmsp:";

std::vector<std::string> SplitMembers(std::string_view list)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= list.size()) {
        const size_t comma = list.find(',', start);
        const size_t end = comma == std::string_view::npos ? list.size() : comma;
        // An empty entry is no member; it is not written back.
        if (end > start) out.emplace_back(list.substr(start, end - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

}  // namespace

// The mail transfer agent's group must hold "admin" so that the
// administrator's mail can be queued. Members are compared whole: a member
// "administrators" is not "admin", and every member already there stays.
extern "C" int UpdateSmmspGroup(void)
{
    int result = 0;
    char line[1024] = "";
    if (YLIBCFileGetLine(kGroupFile, kKey, line, sizeof line, YLIB_FILE_MATCH_HEAD) <= 0) {
        STEP_LOG("YLIBCFileGetLine() failed! file=[%s] key=[%s] errno=[0x%04X]", kGroupFile, kKey,
                 YLIBCErrorGetCode());
        STEP_LOG_ERR_EQ("UpdateSmmspGroup", result);
        return result;
    }
    std::string_view text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    // name:password:gid:members
    size_t colon = 0;
    for (int i = 0; i < 3 && colon != std::string_view::npos; ++i)
        colon = text.find(':', i == 0 ? 0 : colon + 1);
    if (colon == std::string_view::npos) {
        STEP_LOG("Bad group line [%s] in %s", line, kGroupFile);
        result = -1;
        STEP_LOG_ERR_EQ("UpdateSmmspGroup", result);
        return result;
    }
    std::vector<std::string> members = SplitMembers(text.substr(colon + 1));
    for (const auto &m : members)
        if (m == "admin") {
            result = -1;
            STEP_LOG_ERR_EQ("UpdateSmmspGroup", result);
            return result;
        }
    // Before "nobody" when it is a member, as the old firmware's line had
    // it; otherwise at the end.
    auto at = members.end();
    for (auto it = members.begin(); it != members.end(); ++it)
        if (*it == "nobody") {
            at = it;
            break;
        }
    members.insert(at, "admin");
    std::string out(text.substr(0, colon + 1));
    for (size_t i = 0; i < members.size(); ++i) out += (i ? "," : "") + members[i];
    if (YLIBCFileSetLine(kGroupFile, kKey, out.c_str(), YLIB_FILE_MATCH_HEAD) <= 0)
        STEP_LOG("YLIBCFileSetLine() write %s failed! key=[%s] errno=[0x%04X]", kGroupFile, kKey,
                 YLIBCErrorGetCode());
    else
        updt::steps::AccountFilesChanged(updt::steps::AccountDbs::Groups);
    STEP_LOG_ERR_EQ("UpdateSmmspGroup", result);
    return result;
}
