/*
 * Creates one side folder, and on request its parent first, with mode 0777 and as root for the
 * length of the call. EAMkdir raises the effective user through RootForCall and hands each path to
 * MakeSideFolder. Only a folder made by this call goes on to EASetEADirAcl: the parent when
 * blWithParent is set, otherwise the path itself.
 */
#include "zelk_ea.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/fd.h"
#include "core/internal/log.h"

namespace {

// Root for the duration of the call, when the caller is a connected user.
class RootForCall {
public:
    RootForCall() : saved_(geteuid())
    {
        if (saved_ != 0 && seteuid(0) != 0)
            failed_ = true;
    }
    // Runs on every return after the switch, error returns included, because EAMkdir holds the
    // object as a local.
    ~RootForCall()
    {
        if (saved_ != 0 && !failed_)
            (void)!seteuid(saved_);
    }
    RootForCall(const RootForCall &) = delete;
    RootForCall &operator=(const RootForCall &) = delete;
    bool Failed() const { return failed_; }

private:
    uid_t saved_;
    bool failed_ = false;
};

// Existed is kept apart from New so that a folder already there keeps its mode and ACL.
enum class Made { New, Existed, Failed };

// mkdir with 0777, then 0777 through a descriptor of the new folder itself:
// the folder sits where others can write, so its name is not trusted.
Made MakeSideFolder(const std::string &path)
{
    if (mkdir(path.c_str(), 0777) != 0) {
        if (errno == EEXIST)
            return Made::Existed;
        YLIB_SET_ERR(YLIB_ERR_MKDIR);
        return Made::Failed;
    }
    // The umask cuts the mode given to mkdir, so with umask 022 the folder starts as 0755 until
    // fchmod widens it.
    ylib::UniqueFd dir(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.Valid() || fchmod(dir.Get(), 0777) != 0) {
        YLIB_SET_ERR(YLIB_ERR_COMMAND);
        return Made::Failed;
    }
    return Made::New;
}

} // namespace

extern "C" int EAMkdir(int blWithParent, const char *szPath)
{
    if (!szPath) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    RootForCall root;
    if (root.Failed()) {
        YLIB_SET_ERR(YLIB_ERR_MKDIR);
        return -1;
    }
    const std::string path(szPath);
    if (blWithParent) {
        // For "/v/@eaDir/f" the parent is "/v/@eaDir".
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos) {
            YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
            return -1;
        }
        const std::string parent = path.substr(0, slash);
        const Made made = MakeSideFolder(parent);
        if (made == Made::Failed)
            return -1;
        if (made == Made::New && EASetEADirAcl(parent.c_str()) != 0)
            return -1;
    }
    const Made made = MakeSideFolder(path);
    if (made == Made::Failed)
        return -1;
    if (made == Made::New && !blWithParent)
        (void)EASetEADirAcl(path.c_str());
    return 0;
}
