/*
 * Tells whether the unit is a tinlet, answering 1 or 0. The "unique" value from the defaults file
 * is tried first; the kernel's hardware version is read only when that value settles nothing.
 * Whatever cannot be read counts as 0.
 */
#include <cstdio>
#include <cstring>

#include "updt_board.h"
#include "ylib_file.h"
#include "ylib_info.h"

namespace {

bool EndsWith(const char *sz, size_t len, const char *suffix)
{
    size_t n = std::strlen(suffix);
    return len >= n && std::memcmp(sz + len - n, suffix, n) == 0;
}

} // namespace

int BlZELKIsTinlet(void)
{
    char szUnique[100] = "";
    if (YLIBCFileGetKeyValue(YLIB_INFO_DEFAULTS_CONF, "unique", szUnique, sizeof(szUnique), 0) <= 0)
        return 0;
    size_t len = std::strlen(szUnique);
    if (len < 6)
        return 0;
    // The first test is a prefix match, so "sdkdebug" followed by anything passes, while "_tinlet"
    // has to end the value.
    if (std::strncmp(szUnique, "sdkdebug", 8) == 0 || EndsWith(szUnique, len, "_tinlet"))
        return 1;

    // The low-end board line says so in its hardware version: "...-q".
    std::FILE *fp = std::fopen("/proc/sys/kernel/zelk_hw_version", "re");
    if (fp == nullptr)
        return 0;
    char szLine[100] = "";
    bool got = std::fgets(szLine, sizeof(szLine), fp) != nullptr;
    std::fclose(fp);
    len = std::strlen(szLine);
    if (!got || len == 0)
        return 0;
    // The line's last character is its newline.
    szLine[--len] = '\0';
    return len >= 2 && EndsWith(szLine, len, "-q") ? 1 : 0;
}
