#include "ylib_fs.h"

#include <cstdlib>
#include <ftw.h>
#include <memory>
#include <sys/stat.h>

#include "core/internal/log.h"

namespace {

// nftw hands no user data to its callback.
thread_local unsigned long long t_sum;

int AddRegular(const char *, const struct stat *st, int kind, struct FTW *)
{
    if (kind == FTW_F && S_ISREG(st->st_mode))
        t_sum += static_cast<unsigned long long>(st->st_size);
    return 0;
}

} // namespace

// Every regular file of the tree counts, hidden ones too; symbolic links are
// not followed, so a link loop or a link out of the tree adds nothing. The
// walk uses paths and never changes the working directory.
extern "C" unsigned long long ZELKFSGetFullDirSize(const char *szPath)
{
    if (!szPath || !*szPath) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return 0;
    }
    // The folder named may itself be reached through a link; only links
    // inside it are left alone.
    std::unique_ptr<char, void (*)(void *)> real(realpath(szPath, nullptr), free);
    struct stat st;
    if (!real || stat(real.get(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        YLIB_SET_ERR(YLIB_ERR_NO_DIR);
        return 0;
    }
    t_sum = 0;
    // Folders that cannot be read add nothing; the rest still counts.
    nftw(real.get(), AddRegular, 32, FTW_PHYS);
    return t_sum;
}
