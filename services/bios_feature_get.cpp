/*
 * Asks the BIOS device for one feature's value by ioctl. A 0 can be the value, id -1 or a failure.
 */
#include <sys/ioctl.h>

#include "core/internal/fd.h"
#include "zelk_power.h"

int ZELKBiosFeatureGet(int id)
{
    if (id == -1)
        return 0;
    ylib::UniqueFd bios(ZELKBiosOpen());
    if (!bios.Valid())
        return 0;
    ZELKBIOSFEATURE feature{id, 0};
    if (::ioctl(bios.Get(), ZELK_BIOS_FEATURE_REQUEST, &feature) != 0)
        return 0;
    return feature.value;
}
