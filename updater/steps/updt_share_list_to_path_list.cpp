#include "updt_steps.h"

extern "C" int UPDTShareListToPathList(const char *szShares, char *szBuf, int cbBuf)
{
    if (szShares == nullptr || szBuf == nullptr || cbBuf <= 1) return -1;
    if (szShares[0] == '\0') return 0;
    // The last byte of the buffer stays for the terminator that the
    // caller's zeroed buffer already holds.
    const int room = cbBuf - 1;
    int at = 0;
    szBuf[at++] = '/';
    for (const char *p = szShares; *p != '\0'; ++p) {
        if (*p == ',') {
            if (at + 2 > room) return -1;
            szBuf[at++] = ':';
            szBuf[at++] = '/';
        } else {
            if (at + 1 > room) return -1;
            szBuf[at++] = *p;
        }
    }
    return 0;
}
