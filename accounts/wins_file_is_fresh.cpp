#include <ctime>
#include <sys/stat.h>

#include "zelk_wins.h"

extern "C" int BlWINIFileIsFresh(const char *szPath)
{
    struct stat st {};
    if (szPath == nullptr || stat(szPath, &st) != 0)
        return 1;
    // Unsigned: a file dated in the future is not fresh either.
    const auto age = static_cast<unsigned long>(time(nullptr) - st.st_mtime);
    return age <= ZELK_DOMAIN_LIST_FRESH ? 0 : 1;
}
