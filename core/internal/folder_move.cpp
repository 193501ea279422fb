#include "core/internal/folder_move.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

#include "core/internal/kernel_calls.h"
#include "core/internal/log.h"
#include "ylib_proc.h"

namespace ylib {

namespace {

constexpr const char *kMv = "/bin/mv";

bool EntryTaken(int dir, const std::string &path)
{
    struct stat st {};
    return fstatat(dir, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

}  // namespace

int MoveFolderNoReplaceAt(int fromDir, const std::string &from, int toDir,
                          const std::string &to)
{
    return RenameNoReplaceAt(fromDir, from.c_str(), toDir, to.c_str());
}

int MoveFolderNoReplace(const std::string &from, const std::string &to)
{
    if (MoveFolderNoReplaceAt(AT_FDCWD, from, AT_FDCWD, to) == 0)
        return 0;
    if (errno == EXDEV && !EntryTaken(AT_FDCWD, to)) {
        // "-T": a folder that appears at the new name meanwhile is an error
        // of mv, never a folder to move into.
        if (YLIBCProcExec(kMv, "-T", "--", from.c_str(), to.c_str(), nullptr) == 0 &&
            !EntryTaken(AT_FDCWD, from) && EntryTaken(AT_FDCWD, to))
            return 0;
    }
    YLOG_ERR("cmd failed:%s %s %s.", kMv, from.c_str(), to.c_str());
    return -1;
}

}  // namespace ylib
