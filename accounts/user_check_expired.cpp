#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "zelk_user.h"

namespace {

// TZ from "/etc/TZ": its content up to a newline within 128 bytes.
void apply_appliance_zone()
{
    char buf[129] = {};
    ylib::UniqueFd fd(open("/etc/TZ", O_RDONLY | O_CLOEXEC));
    ssize_t n = fd.Valid() ? read(fd.Get(), buf, 128) : -1;
    char *nl = n > 0 ? static_cast<char *>(std::memchr(buf, '\n', static_cast<size_t>(n))) : nullptr;
    if (nl == nullptr) {
        YLOG_ERR("Failed to set environment variable: TZ");
        return;
    }
    *nl = '\0';
    if (setenv("TZ", buf, 1) != 0) {
        YLOG_ERR("Failed to set environment variable: TZ");
        return;
    }
    tzset();
}

}  // namespace

extern "C" int ZELKUserCheckExpired(int32_t expire)
{
    const time_t now = time(nullptr);
    if (expire < 0)
        return 0;
    apply_appliance_zone();
    struct tm local {};
    localtime_r(&now, &local);
    // End of day E in local time: the zone's standard offset, less an hour
    // while daylight-saving time is in force.
    const long long end = static_cast<long long>(expire) * 86400LL + timezone -
                          (local.tm_isdst > 0 ? 3600LL * daylight : 0LL) + 86400LL;
    return static_cast<long long>(now) >= end ? 1 : 0;
}
