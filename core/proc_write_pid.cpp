#include "ylib_proc.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "core/internal/fd.h"
#include "core/internal/shared_folder.h"

extern "C" int YLIBCProcWritePid(const char *szPidFile)
{
    if (!szPidFile)
        return -1;
    // In a folder others can write, the pid file is ours or is replaced by
    // one of ours: another user's file is never emptied or written through.
    ylib::UniqueFd fd(ylib::InSharedFolder(szPidFile)
                          ? ylib::shared::OpenOwnForWrite(szPidFile, O_WRONLY | O_TRUNC, 0644)
                          : ylib::UniqueFd(open(szPidFile,
                                                O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW |
                                                    O_CLOEXEC,
                                                0644)));
    if (!fd.Valid())
        return -1;
    char text[32];
    int n = snprintf(text, sizeof text, "%u\n", static_cast<unsigned>(getpid()));
    bool ok = write(fd.Get(), text, static_cast<std::size_t>(n)) == n;
    return fd.Close() && ok ? 0 : -1;
}
