#include <crypt.h>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <syslog.h>

#include "core/internal/error_keep.h"
#include "core/internal/log.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "zelk_netbkp.h"

namespace {

// The salt setting, or the built-in salt when the defaults file or the key
// is absent; empty when the setting cannot be read (never a silent other
// salt: every stored secret would stop matching).
std::string NetbkpSalt()
{
    ylib::ErrorStateKeeper keep;
    struct stat st {};
    if (::stat(YLIB_INFO_DEFAULTS_CONF, &st) != 0 && errno == ENOENT)
        return ZELK_NETBKP_SALT_DEFAULT;
    char value[64] = {};
    const int r = YLIBCFileGetKeyValue(YLIB_INFO_DEFAULTS_CONF, ZELK_NETBKP_SALT_KEY, value,
                                       sizeof value, 0);
    if (r > 1)
        return value;
    if (r == 0)
        return ZELK_NETBKP_SALT_DEFAULT;
    return {};
}

} // namespace

int ZELKNetBkpCryptPass(const char *szPass, char *szOut, int cbOut)
{
    if (szPass == nullptr || szOut == nullptr || cbOut < 0)
        return -1;
    std::memset(szOut, 0, static_cast<size_t>(cbOut));
    const std::string salt = NetbkpSalt();
    auto data = std::make_unique<crypt_data>();
    std::memset(data.get(), 0, sizeof(crypt_data));
    // This C library answers a refused salt with a "*" token, not NULL.
    const char *hash = salt.empty() ? nullptr : crypt_r(szPass, salt.c_str(), data.get());
    if (hash == nullptr || hash[0] == '*') {
        syslog(LOG_ERR, "%s(%d): crypt() failed!!", __func__, __LINE__);
        explicit_bzero(data.get(), sizeof(crypt_data));
        return -1;
    }
    const int n = cbOut > 0 ? std::snprintf(szOut, static_cast<size_t>(cbOut), "%s", hash) : 0;
    explicit_bzero(data.get(), sizeof(crypt_data));
    const int written = cbOut > 0 ? std::min(n, cbOut - 1) : 0;
    return written;
}
