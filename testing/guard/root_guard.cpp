// Linked into every test program: before any test (or gtest's own listing)
// runs, the program makes sure it is inside the throw-away root that
// sandbox_run builds. Tests write /etc, /dev and /volume1 at their literal
// paths; started directly on this machine, as root, they would write its own.
// The check is the one the demo makes: the stand-in library's control folder
// exists and / is an overlay.
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/preload/control.h"

namespace {

bool rootIsOverlay()
{
    FILE *mounts = std::fopen("/proc/self/mounts", "re");
    if (!mounts)
        return false;
    bool overlay = false;
    char line[4096];
    while (!overlay && std::fgets(line, sizeof line, mounts))
        overlay = std::strncmp(line, "overlay / overlay ", 18) == 0;
    std::fclose(mounts);
    return overlay;
}

bool insideThrowAwayRoot()
{
    struct stat st {};
    return stat(ZELK_STANDIN_DIR, &st) == 0 && S_ISDIR(st.st_mode) && rootIsOverlay();
}

// Runs while static objects are built, before main.
const bool gInsideRoot = [] {
    if (insideThrowAwayRoot())
        return true;
    char self[4096] = {0};
    if (readlink("/proc/self/exe", self, sizeof self - 1) < 0)
        std::strcpy(self, "this test program");
    std::fprintf(stderr,
                 "%s: refusing to run outside the throw-away root (no " ZELK_STANDIN_DIR
                 " or / is not an overlay); its tests write this machine's system files.\n"
                 "Run its tests through ctest, or one as: testing/sandbox_run -- %s "
                 "--gtest_filter=Suite.Case\n",
                 self, self);
    _exit(2);
}();

} // namespace
