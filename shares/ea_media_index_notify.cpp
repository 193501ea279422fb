#include "zelk_ea.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/internal/child.h"
#include "core/internal/log.h"
#include "core/internal/spawn.h"
#include "shares/internal/ea_follow.h"
#include "zelk_index.h"

namespace {

const char *MediaOption(int op)
{
    switch (op) {
    case ZELK_EA_MEDIA_ADD:
        return "-a";
    case ZELK_EA_MEDIA_DEL:
        return "-d";
    case ZELK_EA_MEDIA_ADD_DIR:
        return "-A";
    case ZELK_EA_MEDIA_RENAME:
        return "-N";
    case ZELK_EA_MEDIA_DEL_DIR:
        return "-D";
    default:
        return nullptr;
    }
}

// The indexer run here and waited for: the way when no detached start
// could be made.
void RunAndWait(char *const argv[])
{
    ylib::child::SigchldGuard guard;
    ylib::spawn::Child child(ZELK_INDEX_PROGRAM, argv, ylib::spawn::Setup{});
    if (child.State() != ylib::spawn::Child::Start::Running) {
        YLOG_ERR("(%d) Failed to run exec. (%s)", __LINE__, std::strerror(errno));
        return;
    }
    child.WaitResult(-1);
}

// The grandchild: nothing of the caller's but the arguments, then the
// indexer in its place. Only async-signal-safe calls after the fork.
[[noreturn]] void ExecDetached(char *const argv[])
{
    (void)setsid();
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        (void)dup2(null, 0);
        (void)dup2(null, 1);
        (void)dup2(null, 2);
    }
    (void)close_range(3, ~0U, 0);
    (void)!chdir("/");
    execv(ZELK_INDEX_PROGRAM, argv);
    _exit(127);
}

// The indexer is started so that nobody waits for it: a child forks the
// grandchild that runs it and ends at once; this process waits only for
// the child, and init collects the grandchild, so no zombie is left here.
void RunDetached(char *const argv[])
{
    if (access(ZELK_INDEX_PROGRAM, X_OK) != 0) {
        YLOG_ERR("(%d) Failed to run exec. (%s)", __LINE__, std::strerror(errno));
        return;
    }
    ylib::child::SigchldGuard guard;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        YLIB_SET_ERR(YLIB_ERR_FORK);
        RunAndWait(argv);
        return;
    }
    if (child == 0) {
        const pid_t grandchild = fork();
        if (grandchild < 0)
            _exit(1);
        if (grandchild == 0)
            ExecDetached(argv);
        _exit(0);
    }
    int status = 0;
    if (!ylib::child::WaitRetry(child, status))
        return;
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        YLIB_SET_ERR(YLIB_ERR_FORK);
        RunAndWait(argv);
    }
}

} // namespace

extern "C" void EAMediaIndexNotify(const char *szPath, const char *szOldPath, int op)
{
    if (szPath == nullptr || BlZELKIndexMediaSupported() != 1)
        return;
    char pathBuf[4096], oldBuf[4096];
    const char *path = ZELKIndexMediaPathGet(szPath, pathBuf, sizeof pathBuf);
    if (path == nullptr)
        return;
    const char *old = nullptr;
    if (op == ZELK_EA_MEDIA_RENAME) {
        if (szOldPath == nullptr) {
            YLOG_ERR("(%d) Require both old and new names.", __LINE__);
            return;
        }
        old = ZELKIndexMediaPathGet(szOldPath, oldBuf, sizeof oldBuf);
        if (old == nullptr)
            return;
        int newInBin = 0, oldInBin = 0;
        const bool newIndexed = BlZELKIndexMediaIndexable(path, &newInBin) == 1;
        const bool oldIndexed = BlZELKIndexMediaIndexable(old, &oldInBin) == 1;
        if (!newIndexed && !oldIndexed)
            return;
        if (newInBin) {
            // Into a recycle bin: the old name leaves the index.
            if (!oldIndexed)
                return;
            op = zelk::ea::IsFolder(path) ? ZELK_EA_MEDIA_DEL_DIR : ZELK_EA_MEDIA_DEL;
            path = old;
            old = nullptr;
        } else if (oldInBin) {
            // Out of a recycle bin: the new name enters it.
            if (!newIndexed)
                return;
            op = ZELK_EA_MEDIA_ADD_DIR;
            old = nullptr;
        }
    } else if (BlZELKIndexMediaIndexable(path, nullptr) != 1) {
        return;
    }
    const char *option = MediaOption(op);
    if (option == nullptr)
        return;
    std::vector<char *> argv{const_cast<char *>(ZELK_INDEX_PROGRAM), const_cast<char *>(option),
                             const_cast<char *>(path)};
    if (old != nullptr)
        argv.push_back(const_cast<char *>(old));
    argv.push_back(nullptr);
    RunDetached(argv.data());
}
