#include <cstdlib>
#include <ctime>
#include <unistd.h>

#include "services/internal/push.h"
#include "ylib_info.h"
#include "zelk_pushservice.h"

namespace {

long Number(const char *key)
{
    const std::optional<std::string> v = ylib::push::ReadKey(YLIB_INFO_CONF, key, 32);
    return v ? std::strtol(v->c_str(), nullptr, 10) : 0;
}

} // namespace

extern "C" void ZELKPushserviceWaitInterval(void)
{
    const long interval = Number("pushservice_sending_interval");
    long last = Number("pushservice_last_sending_time");
    for (;;) {
        const long now = static_cast<long>(time(nullptr));
        // A clock stepped back leaves the last time in the future: taken as
        // it stands, it would hold every event until the clock caught up.
        if (last > now)
            last = now;
        if (now - last >= interval)
            return;
        sleep(1);
    }
}
