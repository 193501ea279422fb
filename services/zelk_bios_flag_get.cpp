#include <atomic>
#include <sys/ioctl.h>

#include "core/internal/fd.h"
#include "core/internal/firmware_steady.h"
#include "zelk_power.h"

namespace {
// Once the driver has said yes, the board keeps its share map: never ask again.
std::atomic<bool> gBiosShareMapKept = false;
// A no holds for the steady scope it was given in (every share of a batch
// asks).
ylib::SteadyAnswers<bool> gNo;
} // namespace

int ZELKBiosFlagGet(void)
{
    if (gBiosShareMapKept)
        return 1;
    const unsigned steady = ylib::FirmwareSteady::Current();
    if (gNo.Known("share map", steady))
        return 0;
    ylib::UniqueFd bios(ZELKBiosOpen());
    int word = 0;
    if (!bios.Valid() || ::ioctl(bios.Get(), ZELK_BIOS_SHAREMAP_REQUEST, &word) != 0 || word == 0) {
        gNo.Keep("share map", steady, true);
        return 0;
    }
    gBiosShareMapKept = true;
    return 1;
}
