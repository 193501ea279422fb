/*
 * Takes the workgroup name from the first line of the workgroup file: all that follows the first
 * blank, without the newline. The caller's buffer is written only on success, when 0 is returned;
 * a failure returns -1.
 */
#include <cstdio>
#include <cstring>
#include <string_view>
#include <syslog.h>

#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "zelk_wins.h"

extern "C" int WINIReadADSWorkgroup(char *szBuf, int cbBuf)
{
    if (szBuf == nullptr || cbBuf <= 0)
        return -1;
    ylib::UniqueFile fp(std::fopen(ZELK_WORKGROUP_FILE, "re"));
    if (!fp) {
        syslog(LOG_ERR, "can't open workgroup file (2)\n");
        YLIB_SET_ERR(YLIB_ERR_GENERIC);
        return -1;
    }
    char line[1024];
    if (std::fgets(line, sizeof line, fp.Get()) == nullptr) {
        syslog(LOG_ERR, "%s(%d) can't get workgroup information\n", __func__, __LINE__);
        return -1;
    }
    const char *blank = std::strchr(line, ' ');
    if (blank == nullptr) {
        syslog(LOG_ERR, "%s(%d) get workgroup fail\n", __func__, __LINE__);
        return -1;
    }
    // "Workgroup: NAME\n": the name runs to the line's last character.
    std::string_view name(blank + 1);
    // The newline is tested for, not assumed: a last line without one, or a line cut at 1023
    // characters, must keep its final character.
    if (!name.empty() && name.back() == '\n')
        name.remove_suffix(1);
    if (name.empty()) {
        syslog(LOG_ERR, "can't get workgroup name from file (1)\n");
        YLIB_SET_ERR(YLIB_ERR_GENERIC);
        return -1;
    }
    // The zero needs a byte too: "SALES" takes a buffer of at least 6. A longer name is refused,
    // since a cut one would name another workgroup.
    if (name.size() >= static_cast<size_t>(cbBuf)) {
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
        return -1;
    }
    // The view carries no zero of its own, and line may still have the newline after it, so the
    // end is written by hand.
    std::memcpy(szBuf, name.data(), name.size());
    szBuf[name.size()] = '\0';
    return 0;
}
