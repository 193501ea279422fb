/*
 * Hands the caller's arguments to updt::ConfigUpgrade together with both step tables.
 */
#include "updater/internal/conf_steps.h"
#include "updt_confstep.h"

extern "C" int UPDTConfigUpgrade(const char *szVersionFile, const char *szEvent, int blTableB)
{
    return updt::ConfigUpgrade(szVersionFile, szEvent, blTableB, gConfStepTableA, gConfStepTableB);
}
