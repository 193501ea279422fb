#include "updater/internal/part_name.h"
#include "updt_patchinfo.h"

int UPDTIsFixedPartition(const char *szName)
{
    // These never move or change size: the board's configuration, vendor
    // data, the boot loader's settings and the directory itself.
    static const char *const kFixed[] = {"zelkcfg", "vendor", "RedBoot Config", "FIS Directory"};
    for (const char *fixed : kFixed) {
        if (updt::PartNameEquals(szName, fixed))
            return 1;
    }
    return 0;
}
