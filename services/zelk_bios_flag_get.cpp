#include <sys/ioctl.h>

#include "core/internal/fd.h"
#include "zelk_power.h"

namespace {
// Once the driver has said yes, the board keeps its share map: never ask again.
bool gBiosShareMapKept = false;
} // namespace

int ZELKBiosFlagGet(void)
{
    if (gBiosShareMapKept)
        return 1;
    ylib::UniqueFd bios(ZELKBiosOpen());
    if (!bios.Valid())
        return 0;
    int word = 0;
    if (::ioctl(bios.Get(), ZELK_BIOS_SHAREMAP_REQUEST, &word) != 0 || word == 0)
        return 0;
    gBiosShareMapKept = true;
    return 1;
}
