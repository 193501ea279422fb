#include <cstring>

#include "ylib_file.h"
#include "zelk_user.h"

extern "C" int BlZELKGuestSupport(void)
{
    // Read once per process; the setting belongs to the firmware.
    static const int supported = [] {
        char value[32] = {};
        if (YLIBCFileGetKeyValue("/etc.defaults/zelkinfo.conf", "guestsupport", value,
                                 sizeof value, 0) > 0 &&
            std::strcmp(value, "no") == 0)
            return 0;
        return 1;
    }();
    return supported;
}
