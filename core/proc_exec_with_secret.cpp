#include "ylib_proc.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "core/internal/child.h"
#include "core/internal/fd_io.h"
#include "core/internal/log.h"
#include "core/internal/spawn.h"

namespace {

bool ValidFd(int fd)
{
    return fd == -1 || (fd >= 0 && fcntl(fd, F_GETFD) != -1);
}

// A read end that already holds the whole secret, its write end closed, so
// the parent never blocks on a child that does not read.
int SecretPipe(const char *szSecret, std::size_t cb)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    if (!ylib::WriteFull(fds[1], szSecret, cb)) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    close(fds[1]);
    return fds[0];
}

} // namespace

extern "C" int YLIBCProcExecWithSecret(const char *szProg, const char *const argv[],
                                       const char *const envp[], const char *szSecret, int fdOut,
                                       int fdErr)
{
    using namespace ylib::child;
    const std::size_t cbSecret = szSecret ? strlen(szSecret) : 0;
    if (!szProg || !*szProg || !argv || !argv[0] || cbSecret > YLIB_PROC_SECRET_MAX ||
        !ValidFd(fdOut) || !ValidFd(fdErr)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    Argv args, env;
    for (const char *const *a = argv; *a; ++a)
        args.Push(*a);
    for (const char *const *e = envp; e && *e; ++e)
        env.Push(*e);
    char *const *av = args.Get();
    char *const *ev = env.Get();

    int fdIn = -1;
    if (szSecret && (fdIn = SecretPipe(szSecret, cbSecret)) < 0) {
        YLIB_SET_ERR(YLIB_ERR_COMMAND);
        return -1;
    }
    int result = -1;
    {
        SigchldGuard guard;
        ylib::spawn::Setup setup = ylib::spawn::Detached(ev);
        setup.in = fdIn;
        setup.out = fdOut;
        setup.err = fdErr;
        ylib::spawn::Child child(szProg, av, setup);
        if (fdIn >= 0)
            close(fdIn);
        result = child.WaitResult(-1);
    }
    if (result == -1)
        YLIB_SET_ERR(YLIB_ERR_COMMAND);
    return result;
}
