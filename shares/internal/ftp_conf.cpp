/*
 * Looks up one key of the settings file and keeps three outcomes apart: a value, an absent key,
 * and a file that cannot be read.
 */
#include "shares/internal/ftp_conf.h"

#include <strings.h>
#include <vector>

#include "ylib_error.h"
#include "ylib_file.h"
#include "ylib_info.h"

namespace ylib::ftp {

std::optional<std::string> FtpSetting(const char *szKey, int cbMax)
{
    std::vector<char> value(static_cast<size_t>(cbMax), '\0');
    int r = YLIBCFileGetKeyValue(YLIB_INFO_CONF, szKey, value.data(), cbMax, 0);
    if (r == -1 && YLIBCErrorGetCode() == YLIB_ERR_BUFFER_SMALL) {
        // A longer value is read whole and then cut, as a short buffer would.
        const int need = YLIBCFileGetKeyValue(YLIB_INFO_CONF, szKey, nullptr, 0, 0);
        if (need <= 0)
            return std::nullopt;
        value.assign(static_cast<size_t>(need), '\0');
        r = YLIBCFileGetKeyValue(YLIB_INFO_CONF, szKey, value.data(), need, 0);
        // The zero byte goes where a buffer of cbMax bytes would have ended: with cbMax 4,
        // "abcdef" becomes "abc". cbMax must therefore be at least 1.
        if (r > 0)
            value[static_cast<size_t>(cbMax - 1)] = '\0';
    }
    if (r < 0)
        return std::nullopt;
    if (r == 0)
        return std::string();
    return std::string(value.data());
}

bool SettingIsYes(const std::string &value) { return ::strcasecmp(value.c_str(), "yes") == 0; }

} // namespace ylib::ftp
