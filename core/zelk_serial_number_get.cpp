/*
 * Forwards to ZELKExternalGetSerialNumber with 0 as third argument, returning its result.
 */
#include "ylib_volume.h"

extern "C" int ZELKSerialNumberGet(char *szSerial, int cbSize)
{
    return ZELKExternalGetSerialNumber(szSerial, cbSize, 0);
}
