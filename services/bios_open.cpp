/*
 * Opens the BIOS device for reading and writing; the caller closes the descriptor.
 */
#include <fcntl.h>

#include "zelk_power.h"

int ZELKBiosOpen(void) { return ::open(ZELK_BIOS_DEVICE, O_RDWR | O_CLOEXEC); }
