/*
 * Forks; the parent gets the child's pid, and the child gets 0 after its standard streams have
 * been quieted.
 */
#include "ylib_proc.h"

#include <unistd.h>

#include "core/internal/child.h"
#include "core/internal/log.h"

extern "C" pid_t YLIBCProcForkCloseIO(void)
{
    pid_t pid = fork();
    if (pid < 0) {
        YLOG_ERR("fork error, errno=%m");
        return -1;
    }
    if (pid == 0)
        ylib::child::QuietStdStreams();
    return pid;
}
