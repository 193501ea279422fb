/*
 * Hands both configuration step tables to one runner, which gets blTableB along with them.
 */
#include "updater/internal/conf_steps.h"
#include "updt_confstep.h"

extern "C" int UPDTRunConfigSteps(uint32_t uOldBuild, uint32_t uEvent, int blTableB)
{
    return updt::RunConfigTables(gConfStepTableA, gConfStepTableB, uOldBuild, uEvent, blTableB);
}
