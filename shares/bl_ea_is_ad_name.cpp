/*
 * Tests for the "._" prefix; a bare "._" passes, null gives 0.
 */
#include "zelk_ea.h"

extern "C" int BlEAIsADName(const char *szName)
{
    return szName && szName[0] == '.' && szName[1] == '_' ? 1 : 0;
}
