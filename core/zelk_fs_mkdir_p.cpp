/*
 * Creates a directory together with its missing parents. The path is cut at each slash from left
 * to right, and every prefix is kept if it is a directory, otherwise created, after removing a
 * non-directory in its place when blReplace allows it. The walk ends at the first failure or at
 * the last component, and ppszEnd then points to where it stopped in the caller's string.
 * Directories made before a failure stay.
 */
#include "ylib_fs.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/log.h"

namespace {

// Sets the umask to 0 for an exact mode and puts the old one back.
class UmaskScope {
public:
    explicit UmaskScope(bool exact) : exact_(exact)
    {
        if (exact_)
            old_ = umask(0);
    }
    ~UmaskScope()
    {
        if (exact_)
            umask(old_);
    }
    UmaskScope(const UmaskScope &) = delete;
    UmaskScope &operator=(const UmaskScope &) = delete;

private:
    bool exact_;
    mode_t old_ = 0;
};

} // namespace

extern "C" int ZELKFSMkdirP(const char *szPath, const char **ppszEnd, int blReplace, uid_t uid,
                            gid_t gid, int mode)
{
    YLIB_CHECK_ARG(((void *)0) != szPath, -1);
    YLIB_CHECK_ARG(0 != *szPath, -1);

    std::string path(szPath);
    const mode_t mkMode = mode == -1 ? 0777 : static_cast<mode_t>(mode);
    // With mode -1 the process's umask trims 0777 as usual; any other mode is applied exactly, so
    // the umask stays 0 until this function returns. The umask belongs to the whole process, so
    // other threads see it too.
    UmaskScope scope(mode != -1);
    const bool setOwner = !(uid == static_cast<uid_t>(-1) && gid == static_cast<gid_t>(-1));
    // When just one id is -1, the effective id of the process stands in for it.
    const uid_t owner = uid == static_cast<uid_t>(-1) ? geteuid() : uid;
    const gid_t group = gid == static_cast<gid_t>(-1) ? getegid() : gid;

    // Starting behind a leading slash keeps the first prefix from being empty.
    size_t pos = path[0] == '/' ? 1 : 0;
    int result = 0;
    for (;; ++pos) {
        if (pos < path.size() && path[pos] != '/')
            continue;
        const bool atEnd = pos >= path.size();
        // A single trailing slash ends the path too: in "/a/b/" the slash at 4 is the last of 5
        // characters, so "/a/b" is the final prefix.
        const bool last = atEnd || pos + 1 == path.size();
        const std::string prefix = path.substr(0, pos);
        struct stat st;
        bool create = true;
        if (stat(prefix.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) {
                create = false;
            } else if (!blReplace) {
                errno = last ? EEXIST : ENOTDIR;
                YLIB_SET_ERR(last ? YLIB_ERR_NOT_FOLDER : YLIB_ERR_PATH_NOT_DIR);
                result = -1;
            } else if (unlink(prefix.c_str()) != 0) {
                YLIB_SET_ERR(YLIB_ERR_MKDIR);
                result = -1;
            }
        }
        if (result == 0 && create) {
            if (mkdir(prefix.c_str(), mkMode) != 0) {
                YLIB_SET_ERR(YLIB_ERR_MKDIR);
                result = -1;
            } else if (setOwner && chown(prefix.c_str(), owner, group) != 0) {
                // An owner that cannot be given is not an error here.
            }
        }
        if (result != 0 || last) {
            if (ppszEnd)
                *ppszEnd = szPath + (atEnd ? path.size() : pos);
            break;
        }
    }
    return result;
}
