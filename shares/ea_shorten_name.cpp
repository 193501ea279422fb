#include "zelk_ea.h"

#include <cstring>

namespace {

// Index = (sum of the bytes from the 242nd on) % 60.
constexpr char kShortenTable[] = "1234567890abcdefghijklmnopqrstuvwxyz"
                                 "-_=+';[]{}~`.!@#$%^&*() ";
static_assert(sizeof kShortenTable - 1 == 60);

} // namespace

extern "C" void EAShortenName(char *szPath)
{
    if (!szPath)
        return;
    char *slash = std::strrchr(szPath, '/');
    char *name = slash ? slash + 1 : szPath;
    const std::size_t n = std::strlen(name);
    constexpr std::size_t kLimit = ZELK_EA_SHORT_NAME_MAX;
    if (n <= kLimit)
        return;
    unsigned sum = 0;
    for (std::size_t i = kLimit - 1; i < n; ++i)
        sum += static_cast<unsigned char>(name[i]);
    const char mark = kShortenTable[sum % 60];

    std::size_t extension = 0;
    for (std::size_t i = n - 6; i < n; ++i)
        if (name[i] == '.')
            extension = n - i;
    // The extension (at most six bytes) moves to its place after the mark;
    // memmove, since the two ranges may meet in the same buffer.
    const std::size_t keep = kLimit - 1 - extension;
    if (extension > 0)
        std::memmove(name + keep + 1, name + n - extension, extension);
    name[keep] = mark;
    name[kLimit] = '\0';
}
