#include "zelk_smart.h"

// This system ships no SAS command interface: every SAS road ends here.
extern "C" int sas_command_interface(int, int, char *) { return -1; }
