/*
 * Tests a file system type against a bit mask: type 4 maps to 0x10, so mask 0x14 gives 1.
 */
#include "zelk_service.h"

int ZELKServiceIFSTypeInMask(int fsType, int mask)
{
    // Checked first, so an unknown type gives 0 here, not -1.
    if (mask == 0)
        return 0;
    unsigned int bit = 0;
    switch (fsType) {
    case 0: bit = 0x1; break;
    case 1: bit = 0x2; break;
    case 2: bit = 0x4; break;
    case 4: bit = 0x10; break;
    case 5: bit = 0x20; break;
    case 6: bit = 0x40; break;
    default: return -1;
    }
    return (static_cast<unsigned int>(mask) & bit) != 0 ? 1 : 0;
}
