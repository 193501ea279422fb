#include <cstdlib>

#include "zelk_user.h"

extern "C" char USERISaltChar(int n)
{
    static const char alphabet[] =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz./";
    // |n| mod 64 without the overflow of abs(INT_MIN).
    const long long r = std::llabs(static_cast<long long>(n)) % 64;
    return alphabet[r];
}
