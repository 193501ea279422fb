/*
 * Finds a list's section header in the schedule file, then hands the stream, which now stands at
 * the line after it, to the entry reader. ReadList takes the header's name from ListName.
 */
#include "services/internal/power_sched.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/internal/error_keep.h"
#include "core/internal/fd.h"
#include "ylib_file.h"

namespace ylib::power {

const char *ListName(int list)
{
    return list == ZELK_POWER_SCHED_ON ? ZELK_POWER_SCHED_ON_NAME : ZELK_POWER_SCHED_OFF_NAME;
}

int ReadList(int list, int nMax, ZELKPOWERSCHED *pEntries)
{
    ylib::UniqueFile fp(std::fopen(ZELK_POWER_SCHED_FILE, "re"));
    if (!fp)
        return errno == ENOENT ? kListMissing : kUnreadable;
    ylib::ErrorStateKeeper keep; // the section test may set codes of its own
    char *line = nullptr;
    size_t cap = 0;
    ssize_t n;
    bool found = false;
    while (!found && (n = ::getline(&line, &cap, fp.Get())) > 0) {
        int len = static_cast<int>(std::strcspn(line, "\r\n"));
        found = YLIBCFileMatchSection(line, len, ListName(list)) == 1;
    }
    std::free(line);
    // getline returns -1 at the end of the file and on a read error alike, so this test has to
    // come before a miss is reported as kListMissing.
    if (std::ferror(fp.Get()))
        return kUnreadable;
    if (!found)
        return kListMissing;
    const int count = ZELKPowerScheduleSectionRead(fp.Get(), nMax, pEntries);
    return std::ferror(fp.Get()) ? kUnreadable : count;
}

} // namespace ylib::power
