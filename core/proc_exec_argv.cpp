#include "ylib_proc.h"

#include "core/internal/spawn.h"

extern "C" int YLIBCProcExecArgv(const char *szProg, char *const argv[], int blWait)
{
    if (!szProg || !argv)
        return -1;
    // Only the streams go quiet: the session, folder, environment and the
    // other descriptors stay the caller's.
    ylib::spawn::Command cmd;
    cmd.path = szProg;
    for (char *const *a = argv; *a; ++a)
        cmd.argv.emplace_back(*a);
    cmd.wait = blWait ? ylib::spawn::Wait::Yes : ylib::spawn::Wait::No;
    const ylib::spawn::Result r = ylib::spawn::Run(cmd);
    if (blWait)
        return r.Exit();
    // A process was made even for a program that could not be run, so
    // without a wait this counts as started.
    return r.start == ylib::spawn::Child::Start::NoProcess ? -1 : 0;
}
