#pragma once

#include <strings.h>

namespace zelk::user {

// "admin" and "guest" carry no stored privilege list.
inline bool IsBuiltinAccount(const char *szName)
{
    return strcasecmp(szName, "admin") == 0 || strcasecmp(szName, "guest") == 0;
}

}  // namespace zelk::user
