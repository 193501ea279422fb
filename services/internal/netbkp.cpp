/*
 * Maps users to their secrets lines, finds the allowed-users line in a configuration file, and
 * resets ownership and mode of the secrets file.
 */
#include "services/internal/netbkp.h"

#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/conf_result.h"
#include "core/internal/conf_rewrite.h"
#include "core/internal/log.h"
#include "zelk_netbkp.h"

namespace ylib::netbkp {

const char *LineUser(const char *szUser)
{
    return std::strcmp(szUser, "admin") == 0 ? "root" : szUser;
}

// For "admin" this gives "root:", so both names lead to the same line.
std::string SecretKey(const char *szUser) { return std::string(LineUser(szUser)) + ":"; }

bool UserFitsLine(const char *szUser)
{
    return szUser != nullptr && *szUser != '\0' && std::strpbrk(szUser, ":\r\n") == nullptr;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view SkipBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

} // namespace

bool IsAuthUsersLine(std::string_view line)
{
    constexpr std::string_view kKey = "auth users";
    line = SkipBlanks(line);
    if (line.substr(0, kKey.size()) != kKey)
        return false;
    // What follows the key decides: "auth users = bob" leaves "= bob" and matches, while "auth
    // users2 = bob" leaves "2 = bob" and does not.
    line = SkipBlanks(line.substr(kKey.size()));
    return !line.empty() && line.front() == '=';
}

int ReadAuthUsersLine(const char *path, std::string *line)
{
    ylib::UniqueFile fp;
    if (!ylib::conf::OpenForReading(path, fp))
        return -1;
    ylib::conf::LineReader lines(fp.Get());
    // The substring search only preselects: "# auth users = bob" gets through it and is then
    // refused by IsAuthUsersLine.
    while (lines.NextContaining("auth users")) {
        std::string_view text = lines.Text();
        if (!text.empty() && text.back() == '\n')
            text.remove_suffix(1);
        if (IsAuthUsersLine(text)) {
            line->assign(text);
            return 1;
        }
    }
    // The loop also ends on a read error, which must not be reported as "no such line".
    if (lines.Failed()) {
        YLIB_SET_ERR(YLIB_ERR_READ);
        return -1;
    }
    return 0;
}

bool FixSecretsRights()
{
    const bool owned = ::chown(ZELK_RSYNCD_SECRETS, 0, ZELK_RSYNCD_SECRETS_GID) == 0;
    const bool mode = ::chmod(ZELK_RSYNCD_SECRETS, ZELK_RSYNCD_SECRETS_MODE) == 0;
    // Both calls have run by now, so a refused chown does not keep the mode from being set.
    return owned && mode;
}

} // namespace ylib::netbkp
