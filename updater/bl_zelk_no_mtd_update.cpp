#include "updt_board.h"

// Every board of this system keeps its firmware in MTD flash.
int BlZELKNoMtdUpdate(void) { return 0; }
