#include "core/internal/tree_walk.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/log.h"
#include "core/internal/mount_table.h"

namespace ylib::tree {

namespace {

// Levels of a walk that keep their descriptor; the ones above are opened
// again on the way back.
constexpr int kOpenLevels = 32;

// The mount id of what is open at fd; -1 when the kernel tells none.
int MountIdOf(int fd)
{
    // A handle buffer of the largest size: the id comes with EOVERFLOW too.
    union {
        file_handle handle;
        unsigned char room[sizeof(file_handle) + MAX_HANDLE_SZ];
    } buf{};
    buf.handle.handle_bytes = MAX_HANDLE_SZ;
    int id = -1;
    if (name_to_handle_at(fd, "", &buf.handle, &id, AT_EMPTY_PATH) == 0 || errno == EOVERFLOW)
        return id;
    // A file system without handles: the descriptor's own entry tells it.
    char name[48];
    std::snprintf(name, sizeof name, "/proc/self/fdinfo/%d", fd);
    UniqueFd info(open(name, O_RDONLY | O_CLOEXEC));
    if (!info.Valid())
        return -1;
    char text[512];
    const ssize_t n = read(info.Get(), text, sizeof text - 1);
    if (n <= 0)
        return -1;
    text[n] = '\0';
    const char *at = std::strstr(text, "mnt_id:");
    return at != nullptr ? std::atoi(at + 7) : -1;
}

// The path the kernel gives the descriptor; empty when none.
std::string PathOf(int fd)
{
    char name[48];
    std::snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
    std::string path(4096, '\0');
    const ssize_t n = readlink(name, path.data(), path.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size())
        return {};
    path.resize(static_cast<std::size_t>(n));
    return path;
}

}  // namespace

struct MountCheck::Table {
    std::vector<std::string> points;  // sorted
    std::string root;                 // the root's own path
};

MountCheck::MountCheck(int rootFd)
{
    struct stat st {};
    if (fstat(rootFd, &st) != 0)
        return;
    dev_ = st.st_dev;
    mountId_ = MountIdOf(rootFd);
    valid_ = true;
    if (mountId_ >= 0)
        return;
    // Neither call answers: every mount point there is, by path.
    table_ = std::make_unique<Table>();
    table_->root = PathOf(rootFd);
    fs::MountTable mounts;
    if (!mounts.IsOpen())
        valid_ = false;
    while (const mntent *m = mounts.Next())
        table_->points.emplace_back(m->mnt_dir);
    std::sort(table_->points.begin(), table_->points.end());
}

MountCheck::~MountCheck() = default;

bool MountCheck::SameMount(int fd) const
{
    if (!valid_)
        return false;
    if (!table_)
        return MountIdOf(fd) == mountId_;
    // Not a file's device: an overlay answers a file's with that of the
    // layer it lies in. A folder's is the mount's.
    struct stat st {};
    if (fstat(fd, &st) != 0 || (S_ISDIR(st.st_mode) && st.st_dev != dev_))
        return false;
    const std::string path = PathOf(fd);
    if (path.empty())
        return false;
    return path == table_->root ||
           !std::binary_search(table_->points.begin(), table_->points.end(), path);
}

FolderStack::FolderStack(int rootFd, const std::string &shown) : path_(shown), check_(rootFd)
{
    struct stat st {};
    fstat(rootFd, &st);
    levels_.push_back(Level{UniqueFd(), rootFd, st.st_dev, st.st_ino, path_.size()});
}

FolderStack::~FolderStack() = default;

int FolderStack::Fd() const
{
    return levels_.back().fd;
}

FolderStack::Entered FolderStack::Enter(const std::string &name)
{
    if (Depth() >= kMaxDepth)
        return Entered::TooDeep;
    UniqueFd sub(openat(Fd(), name.c_str(), kFolderOpen));
    if (!sub.Valid())
        return errno == ENOENT || errno == ELOOP || errno == ENOTDIR ? Entered::Gone
                                                                      : Entered::Failed;
    // The folder opened, not the entry looked at before, is what counts.
    struct stat st {};
    if (fstat(sub.Get(), &st) != 0)
        return Entered::Failed;
    if (!S_ISDIR(st.st_mode))
        return Entered::Gone;
    if (!check_.SameMount(sub.Get()))
        return Entered::OtherMount;
    const int fd = sub.Get();
    path_ += '/';
    path_ += name;
    levels_.push_back(Level{std::move(sub), fd, st.st_dev, st.st_ino, path_.size()});
    if (Depth() > kOpenLevels) {
        Level &far = levels_[levels_.size() - 1 - kOpenLevels];
        far.own.Reset();
        far.fd = -1;
    }
    return Entered::Yes;
}

bool FolderStack::Leave()
{
    if (levels_.size() < 2)
        return false;
    Level &child = levels_.back();
    Level &parent = levels_[levels_.size() - 2];
    bool ok = true;
    if (parent.fd < 0) {
        // Only a folder moved meanwhile has another parent; one of another
        // mount is no parent, as a rename never crosses a mount.
        UniqueFd up(child.fd >= 0 ? openat(child.fd, "..", kFolderOpen) : -1);
        struct stat st {};
        if (up.Valid() && fstat(up.Get(), &st) == 0 && st.st_dev == parent.dev &&
            st.st_ino == parent.ino) {
            parent.fd = up.Get();
            parent.own = std::move(up);
        } else {
            ok = false;
            errno = ESTALE;
        }
    }
    levels_.pop_back();
    path_.resize(levels_.back().pathLen);
    return ok;
}

namespace {

bool Walk(FolderStack &stack, const FolderVisitor &visit)
{
    std::vector<std::string> names;
    if (!EntryNames(stack.Fd(), names))
        return false;
    bool ok = true;
    for (const std::string &name : names) {
        const int dirFd = stack.Fd();
        struct stat st {};
        if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = ok && errno == ENOENT;
            continue;
        }
        if (!S_ISDIR(st.st_mode))
            continue;
        switch (stack.Enter(name)) {
        case FolderStack::Entered::Yes:
            break;
        case FolderStack::Entered::Gone:
        case FolderStack::Entered::OtherMount:
            continue;
        case FolderStack::Entered::TooDeep:
            // Somebody's folder in a folder in a folder...: its depth is its
            // own affair, not a failure of the walk.
            YLOG_ERR("deeper than %d folders, not walked: %.512s/%.255s", kMaxDepth,
                     stack.Path().c_str(), name.c_str());
            continue;
        case FolderStack::Entered::Failed:
            ok = false;
            continue;
        }
        if (visit(Folder{dirFd, name, stack.Path(), stack.Fd()}) && !Walk(stack, visit))
            ok = false;
        if (!stack.Leave())
            return false;
    }
    return ok;
}

// Gives the entry name of the folder open at dirFd mode when it is a
// regular file with one name on the walk's mount.
bool ChangeEntryMode(int dirFd, const std::string &name, mode_t mode, const MountCheck &mounts)
{
    struct stat st {};
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISREG(st.st_mode))
        return true;  // folders are changed by the walk itself
    // O_NONBLOCK: a FIFO put in the file's place never holds the walk up.
    UniqueFd fd(openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.Valid())
        return errno == ENOENT || errno == ELOOP;
    if (fstat(fd.Get(), &st) != 0)
        return false;
    // A second name may lie outside the tree; a file bind-mounted over one
    // of the tree's is another mount's.
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || !mounts.SameMount(fd.Get()))
        return true;
    return (st.st_mode & 07777) == mode || fchmod(fd.Get(), mode) == 0;
}

bool ChangeFilesIn(int dirFd, mode_t mode, const MountCheck &mounts)
{
    std::vector<std::string> names;
    if (!EntryNames(dirFd, names))
        return false;
    bool ok = true;
    for (const std::string &name : names)
        if (!ChangeEntryMode(dirFd, name, mode, mounts))
            ok = false;
    return ok;
}

bool ChangeFolder(int fd, mode_t mode)
{
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return false;
    return (st.st_mode & 07777) == mode || fchmod(fd, mode) == 0;
}

}  // namespace

bool EntryNames(int fd, std::vector<std::string> &names)
{
    const int copy = dup(fd);
    if (copy < 0)
        return false;
    DIR *dir = fdopendir(copy);
    if (dir == nullptr) {
        close(copy);
        return false;
    }
    // fdopendir reads from the descriptor's offset, which the copy shares.
    rewinddir(dir);
    errno = 0;
    while (const dirent *entry = readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..")
            names.emplace_back(name);
        errno = 0;
    }
    const int err = errno;
    closedir(dir);
    errno = err;
    return err == 0;
}

bool ForEachFolderAt(int dirFd, const std::string &shown, const FolderVisitor &visit)
{
    FolderStack stack(dirFd, shown);
    return stack.Valid() && Walk(stack, visit);
}

bool ChangeModesAt(int dirFd, const std::string &shown, mode_t mode)
{
    FolderStack stack(dirFd, shown);
    if (!stack.Valid())
        return false;
    const MountCheck &mounts = stack.Mounts();
    bool ok = ChangeFolder(dirFd, mode) && ChangeFilesIn(dirFd, mode, mounts);
    const bool walked = Walk(stack, [&](const Folder &folder) {
        if (!ChangeFolder(folder.fd, mode) || !ChangeFilesIn(folder.fd, mode, mounts))
            ok = false;
        return true;
    });
    return ok && walked;
}

}  // namespace ylib::tree
