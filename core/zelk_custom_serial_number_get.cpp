/*
 * Reads the custom serial number, which is kind 1 of ZELKExternalGetSerialNumber.
 */
#include "ylib_volume.h"

extern "C" int ZELKCustomSerialNumberGet(char *szSerial, int cbSize)
{
    return ZELKExternalGetSerialNumber(szSerial, cbSize, 1);
}
