/*
 * Runs a program with the given arguments and environment, passing it an optional secret as input
 * and its output to the given descriptors. The arguments are checked before anything is started,
 * and a result of -1 also sets an error.
 */
#include "ylib_proc.h"

#include <cstring>
#include <fcntl.h>

#include "core/internal/child.h"
#include "core/internal/log.h"
#include "core/internal/spawn.h"

namespace {

// Here -1 is accepted without a check; another number must be a descriptor open at this moment,
// which F_GETFD tells without changing it.
bool ValidFd(int fd)
{
    return fd == -1 || (fd >= 0 && fcntl(fd, F_GETFD) != -1);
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
    ylib::spawn::Command cmd;
    cmd.path = szProg;
    for (const char *const *a = argv; *a; ++a)
        cmd.argv.emplace_back(*a);
    Argv env;
    // A null envp is allowed and adds nothing to env.
    for (const char *const *e = envp; e && *e; ++e)
        env.Push(*e);
    cmd.setup = ylib::spawn::Detached(env.Get());
    cmd.setup.out = fdOut;
    cmd.setup.err = fdErr;
    // The secret, whole before the start, so the caller never blocks on a
    // child that does not read.
    if (szSecret)
        cmd.input = std::string_view(szSecret, cbSecret);
    const int result = ylib::spawn::Run(cmd).Code(-1);
    if (result == -1)
        YLIB_SET_ERR(YLIB_ERR_COMMAND);
    return result;
}
