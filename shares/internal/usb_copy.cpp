/*
 * Maps a medium kind to its row of key names, and forwards a signal once its number and the
 * model's switches allow it.
 */
#include "shares/internal/usb_copy.h"

#include <csignal>
#include <strings.h>

#include "core/internal/error_keep.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "zelk_power.h"

namespace zelk::usbcopy {

namespace {

constexpr Kind kKinds[] = {
    {"usbcopyfolder", "usbcopydev", "usbcopypath"},
    {"sdcopyfolder", "sdcopydev", "sdcopypath"},
};

bool ModelSwitchOn(const char *key)
{
    // Starts empty, so a key that leaves it unwritten counts as off.
    char value[8] = {};
    YLIBCFileGetKeyValue(YLIB_INFO_DEFAULTS_CONF, key, value, sizeof value, 0);
    return strcasecmp(value, "yes") == 0;
}

}  // namespace

const Kind *FindKind(int kind)
{
    // Kinds count from 1, the table from 0: kind 2 takes row 1.
    if (kind < 1 || kind > 2)
        return nullptr;
    return &kKinds[kind - 1];
}

void TellDaemon(int sig)
{
    if (sig != SIGUSR1 && sig != SIGUSR2)
        return;
    ylib::ErrorStateKeeper keep; // an absent switch is "no", not an error
    if (!ModelSwitchOn("usbcopy") && !ModelSwitchOn("sdcopy"))
        return;
    ZELKQlamdSignal(sig);
}

}  // namespace zelk::usbcopy
