#include <cstdlib>

#include "zelk_user.h"

extern "C" void ZELKUserFree(PZELKUSER pUser)
{
    std::free(pUser);
}
