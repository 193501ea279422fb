#include <cstdlib>
#include <cstring>

#include "zelk_user.h"

// The record holds the password (or its hash): wiped before it is freed.
extern "C" void ZELKUserFree(PZELKUSER pUser)
{
    if (pUser != nullptr && pUser->capacity > 0)
        explicit_bzero(pUser, static_cast<size_t>(pUser->capacity));
    std::free(pUser);
}
