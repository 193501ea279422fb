/*
 * Tells the throw-away root from the real machine by two signs together, a directory and the mount
 * on /, and ends the process for callers that find neither or only one.
 */
#include "testing/guard/root_check.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/preload/control.h"

namespace ylib_testing {

namespace {

bool rootIsOverlay()
{
    FILE *mounts = std::fopen("/proc/self/mounts", "re");
    if (!mounts)
        return false;
    bool overlay = false;
    char line[4096];
    // The fields are device, mount point and type, so an overlay mounted on /data does not match;
    // the loop stops at the first hit.
    while (!overlay && std::fgets(line, sizeof line, mounts))
        overlay = std::strncmp(line, "overlay / overlay ", 18) == 0;
    std::fclose(mounts);
    return overlay;
}

} // namespace

bool InsideThrowAwayRoot()
{
    struct stat st {};
    return stat(ZELK_STANDIN_DIR, &st) == 0 && S_ISDIR(st.st_mode) && rootIsOverlay();
}

void RefuseOutsideRoot(const char *what)
{
    char self[4096] = {0};
    // readlink adds no terminator: the zeroed buffer and the byte held back supply it.
    if (readlink("/proc/self/exe", self, sizeof self - 1) < 0)
        std::strcpy(self, "this test program");
    std::fprintf(stderr,
                 "%s: refusing to run %s outside the throw-away root (no " ZELK_STANDIN_DIR
                 " or / is not an overlay); its tests write this machine's system files.\n"
                 "Run its tests through ctest, or one as: testing/sandbox_run -- %s "
                 "--gtest_filter=Suite.Case\n",
                 self, *what ? what : "at all", self);
    std::fflush(stderr);
    _exit(2);
}

} // namespace ylib_testing
