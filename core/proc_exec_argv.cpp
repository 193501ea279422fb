#include "ylib_proc.h"

#include "core/internal/child.h"
#include "core/internal/spawn.h"

extern "C" int YLIBCProcExecArgv(const char *szProg, char *const argv[], int blWait)
{
    using ylib::spawn::Child;
    if (!szProg || !argv)
        return -1;
    ylib::child::SigchldGuard guard;
    // Only the streams go quiet: the session, folder, environment and the
    // other descriptors stay the caller's.
    Child child(szProg, argv, ylib::spawn::Setup{});
    switch (child.State()) {
    case Child::Start::NoProcess:
        return -1;
    case Child::Start::NotRunnable:
        // A process was made, so without a wait this counts as started.
        return blWait ? -1 : 0;
    case Child::Start::Running:
        break;
    }
    if (!blWait)
        return 0;
    return child.WaitResult(-1);
}
