// Entry point of the firmware updater; the run itself is UPDTMain.
#include "updater.h"

int main(int argc, char **argv) { return UPDTMain(argc, argv); }
