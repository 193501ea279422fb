#include "shares/internal/findex_paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/internal/log.h"
#include "core/internal/shared_folder.h"

#include "shares/share_db.h"
#include "zelk_ea.h"
#include "zelk_share.h"

namespace zelk::findex {

std::optional<std::string> SideFileOfPath(const char *szSharePath, const char *szSuffix)
{
    char szPath[4096];
    if (EAPath(0, szSharePath, szSuffix, szPath, sizeof szPath) != 0)
        return std::nullopt;
    return std::string(szPath);
}

int ShareSideFilePath(const char *szName, const char *szSuffix, char *szOut, int cbOut)
{
    PZELKSHARE share = nullptr;
    if (ZELKShareGet(szName, &share) != 0) {
        ZELKShareFree(share);
        return -1;
    }
    const zelk::share::ShareBlock owner(share);
    if (EAPath(0, share->szPath, szSuffix, szOut, static_cast<size_t>(cbOut)) != 0)
        return -1;
    return static_cast<int>(std::strlen(szOut));
}

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// The side folder name in the parent, made 0777 through its own
// descriptor (the umask never narrows it).
ylib::UniqueFd MakeSideFolder(int parent, const std::string &name)
{
    if (::mkdirat(parent, name.c_str(), 0700) != 0)
        return {};
    ylib::UniqueFd fd(::openat(parent, name.c_str(), kFolderFlags));
    if (!fd.Valid() || ::fchmod(fd.Get(), 0777) != 0)
        return {};
    return fd;
}

// One component below the volume's folder: a folder of ours reached
// without a link; a side component that is anything else is set aside and
// made again (setAside then says so), a missing one is made only with
// make. made tells whether it is new.
ylib::UniqueFd OpenComponent(int parent, const std::string &name, bool side, bool make,
                             bool &made, bool &setAside)
{
    made = false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        ylib::UniqueFd fd(::openat(parent, name.c_str(), kFolderFlags));
        struct stat st {};
        if (fd.Valid() && ::fstat(fd.Get(), &st) == 0 && S_ISDIR(st.st_mode) &&
            ylib::OwnedByUs(st))
            return fd;
        const int err = fd.Valid() ? EPERM : errno;
        if (!fd.Valid() && err == ENOENT) {
            if (!make) {
                errno = ENOENT;
                return {};
            }
            fd = MakeSideFolder(parent, name);
            if (fd.Valid()) {
                made = true;
                return fd;
            }
            if (errno == EEXIST)
                continue;  // someone was quicker: look again
            return {};
        }
        // Opened but not ours, or a link, a file or a FIFO at the name.
        const bool planted = fd.Valid() || err == ELOOP || err == ENOTDIR;
        if (!side || !planted) {
            errno = err;
            return {};
        }
        YLOG_ERR("%s is not a folder of ours; set aside.", name.c_str());
        if (!ylib::shared::SetAsideAt(parent, name.c_str()))
            return {};
        // The folder was there as far as the system knows: what stood in
        // its place is gone, the folder is made again.
        make = true;
        setAside = true;
    }
    errno = EEXIST;
    return {};
}

} // namespace

std::string_view FolderOf(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string_view NameOf(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool IndexFileOurs(const struct stat &st) { return S_ISREG(st.st_mode) && ylib::OwnedByUs(st); }

ylib::UniqueFd OpenIndexFolder(std::string_view folder, bool make)
{
    std::vector<std::string> parts;
    for (std::size_t at = 0; at < folder.size();) {
        const std::size_t slash = folder.find('/', at);
        const std::size_t end = slash == std::string_view::npos ? folder.size() : slash;
        if (end > at)
            parts.emplace_back(folder.substr(at, end - at));
        at = end + 1;
    }
    if (folder.empty() || folder[0] != '/' || parts.size() < 2) {
        errno = EINVAL;
        return {};
    }
    ylib::UniqueFd dir(::open("/", kFolderFlags));
    bool side = false, setAside = false;
    std::string shown;
    for (std::size_t i = 0; i < parts.size() && dir.Valid(); ++i) {
        shown += "/" + parts[i];
        side = side || parts[i] == "@eaDir";
        ylib::UniqueFd next;
        if (i == 0) {
            // The volume's own folder is root's: only no link is followed.
            next.Reset(::openat(dir.Get(), parts[i].c_str(), kFolderFlags));
        } else {
            bool made = false;
            // Below a plant set aside nothing is left: those folders are
            // made again too.
            next = OpenComponent(dir.Get(), parts[i], side, (make || setAside) && side, made, setAside);
            if (made && parts[i] == "@eaDir")
                EASetEADirAcl(shown.c_str());
        }
        dir = std::move(next);
    }
    if (!dir.Valid())
        return {};
    const int fl = ::fcntl(dir.Get(), F_GETFL);
    if (fl >= 0)
        ::fcntl(dir.Get(), F_SETFL, fl & ~O_NONBLOCK);
    return dir;
}

} // namespace zelk::findex
