#include "ylib_proc.h"

#include <cerrno>
#include <unistd.h>

#include "core/internal/child.h"
#include "core/internal/log.h"

extern "C" int YLIBCProcForkNoWaitChild(void)
{
    using namespace ylib::child;
    SigchldGuard guard;
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid > 0) {
        int status = 0;
        WaitRetry(pid, status);
        return 1;
    }
    pid_t grandchild = fork();
    if (grandchild < 0) {
        YLOG_ERR("Failed to fork(). errno=[%d/%m]", errno);
        _exit(255);
    }
    if (grandchild > 0)
        _exit(0);
    // Give the middle child time to end and be collected, so that this
    // process belongs to init before it starts its work.
    sleep(1);
    QuietStdStreams();
    return 0;
}
