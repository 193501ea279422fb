/*
 * Deletes folder contents depth first: an entry is first tried as a file with unlinkat, and one
 * that may be a folder is entered, emptied by recursion, left and then removed from its parent.
 * The FolderStack passed down is shared state, holding the current descriptor and path, so each
 * successful Enter needs its Leave before the parent's other entries are touched. Failures travel
 * back as false, and through a callback where one is set.
 */
#include "core/internal/tree_remove.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "core/internal/fd.h"
#include "core/internal/tree_walk.h"

namespace ylib::tree {

namespace {

bool Empty(FolderStack &stack, const Options &options)
{
    auto failed = [&](Failure why, const std::string &path) {
        if (options.onFailure) {
            const int err = errno;
            options.onFailure(why, path);
            errno = err;
        }
        return false;
    };
    std::vector<std::string> names;
    if (!EntryNames(stack.Fd(), names))
        return failed(Failure::List, stack.Path());
    bool ok = true;
    for (const std::string &name : names) {
        // Most entries are files: one call removes them.
        if (unlinkat(stack.Fd(), name.c_str(), 0) == 0 || errno == ENOENT)
            continue;
        auto path = [&] { return stack.Path() + "/" + name; };
        // EISDIR is Linux's answer for a folder and EPERM the one POSIX names, but EPERM can also
        // come from a protected file, so Enter decides which it is.
        if (errno != EISDIR && errno != EPERM) {
            ok = failed(Failure::Unlink, path());
        } else {
            switch (stack.Enter(name)) {
            case FolderStack::Entered::Yes: {
                const bool emptied = Empty(stack, options);
                // Left even when emptying failed, as the next names are relative to this folder. A
                // failed Leave means its descriptor could not be reopened, so the loop ends here
                // whatever stopAtFirst says.
                if (!stack.Leave())
                    return failed(Failure::OpenFolder, stack.Path());
                if (!emptied)
                    ok = false;
                else if (unlinkat(stack.Fd(), name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
                    ok = failed(Failure::RemoveFolder, path());
                break;
            }
            case FolderStack::Entered::Gone:
                // No folder any more: removed as what it is now.
                if (unlinkat(stack.Fd(), name.c_str(), 0) != 0 && errno != ENOENT)
                    ok = failed(Failure::Unlink, path());
                break;
            case FolderStack::Entered::OtherMount:
                // This outcome is a decision of Enter rather than one failed call, so errno is set
                // here for the callback.
                errno = EBUSY;
                ok = failed(Failure::OtherMount, path());
                break;
            case FolderStack::Entered::TooDeep:
                errno = ELOOP;
                ok = failed(Failure::TooDeep, path());
                break;
            case FolderStack::Entered::Failed:
                ok = failed(Failure::OpenFolder, path());
                break;
            }
        }
        if (!ok && options.stopAtFirst)
            return false;
    }
    return ok;
}

}  // namespace

bool EmptyFolderAt(int dirFd, const std::string &shown, const Options &options)
{
    FolderStack stack(dirFd, shown);
    if (!stack.Valid()) {
        if (options.onFailure) {
            const int err = errno;
            options.onFailure(Failure::List, shown);
            errno = err;
        }
        return false;
    }
    return Empty(stack, options);
}

bool RemoveTree(const char *path)
{
    if (unlink(path) == 0 || errno == ENOENT)
        return true;
    if (errno != EISDIR && errno != EPERM)
        return false;
    // The folder is entered from its parent, as every folder below it is,
    // so one mounted at path is told apart from its parent's mount.
    std::string parent(path);
    // For example, "/a/b//" gives parent "/a" and name "b", "b" alone gives parent ".", and "/"
    // leaves an empty name, which is refused.
    while (parent.size() > 1 && parent.back() == '/')
        parent.pop_back();
    const std::size_t slash = parent.rfind('/');
    const std::string name = slash == std::string::npos ? parent : parent.substr(slash + 1);
    parent = slash == std::string::npos ? "." : slash == 0 ? "/" : parent.substr(0, slash);
    if (name.empty() || name == "." || name == "..") {
        errno = EINVAL;
        return false;
    }
    // Links above the last component may be followed, so O_NOFOLLOW is cleared for the parent
    // only.
    UniqueFd up(open(parent.c_str(), kFolderOpen & ~O_NOFOLLOW));
    if (!up.Valid())
        return errno == ENOENT;
    FolderStack stack(up.Get(), parent == "/" ? "" : parent);
    if (!stack.Valid())
        return false;
    switch (stack.Enter(name)) {
    case FolderStack::Entered::Yes:
        break;
    case FolderStack::Entered::Gone:
        return unlinkat(up.Get(), name.c_str(), 0) == 0 || errno == ENOENT;
    case FolderStack::Entered::OtherMount:
        errno = EBUSY;
        return false;
    default:
        return false;
    }
    Options options;
    options.stopAtFirst = false;
    const bool emptied = Empty(stack, options);
    if (!stack.Leave())
        return false;
    // The stack borrows up's descriptor and never closes it, so the emptied folder is removed by
    // name from the parent opened at the start.
    return emptied && (unlinkat(up.Get(), name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT);
}

}  // namespace ylib::tree
