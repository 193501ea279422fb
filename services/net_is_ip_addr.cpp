/*
 * Accepts an IPv4 address whose first part is 1 to 223 but not 127 and whose other parts are 0 to
 * 255.
 */
#include "core/internal/log.h"
#include "zelk_net.h"

int BlZELKNetIsIPAddr(const char *szIP)
{
    int parts[4] = {};
    if (ZELKNetSepIP(szIP, parts) != 4)
        return 0; // the code is set
    // As unsigned, a negative part becomes a huge number, so the upper limit refuses it too: -1
    // turns into 4294967295.
    const unsigned first = static_cast<unsigned>(parts[0]);
    bool ok = first >= 1 && first <= 223 && first != 127;
    for (int i = 1; i < 4; ++i)
        ok = ok && static_cast<unsigned>(parts[i]) <= 255;
    if (!ok) {
        YLIB_SET_ERR(ZELK_ERR_NET_BAD_ADDR);
        return 0;
    }
    return 1;
}
