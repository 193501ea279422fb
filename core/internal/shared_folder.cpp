#include "core/internal/shared_folder.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <random>
#include <stdio.h>
#include <string>
#include <unistd.h>

#include "core/internal/atomic_file.h"
#include "core/internal/kernel_calls.h"
#include "core/internal/log.h"

namespace ylib {

namespace {

bool OwnerIsUs(uid_t uid) { return uid == 0 || uid == geteuid(); }

// The folder part of a path ("." for a bare name, "/" for a file at the
// root).
std::string FolderPart(const char *path)
{
    const std::string p(path);
    const std::size_t slash = p.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : p.substr(0, slash);
}

// Six letters or digits, different on each call: names for files set aside
// or made beside a target. Not a secret; only a name nobody planted yet.
std::string RandomTag()
{
    static constexpr char kChars[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static thread_local std::mt19937 gen{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
    std::string tag(6, 'x');
    for (char &c : tag)
        c = kChars[pick(gen)];
    return tag;
}

void ClearNonBlocking(int fd)
{
    const int fl = fcntl(fd, F_GETFL);
    if (fl >= 0 && (fl & O_NONBLOCK))
        fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
}

}  // namespace

bool OwnedByUs(const struct stat &st) { return OwnerIsUs(st.st_uid); }

bool PrivateRegularFile(const struct stat &st)
{
    return S_ISREG(st.st_mode) && OwnerIsUs(st.st_uid) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool PrivateFolder(const struct stat &st)
{
    return S_ISDIR(st.st_mode) && OwnerIsUs(st.st_uid) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool InSharedFolder(const char *path)
{
    // Resolved first, so that a link to /tmp/... counts as /tmp. A folder
    // that cannot be resolved is treated as shared: the stricter rules then
    // apply to whatever the open finds.
    std::unique_ptr<char, decltype(&std::free)> real(realpath(FolderPart(path).c_str(), nullptr),
                                                      &std::free);
    if (!real)
        return true;
    std::string folder(real.get());
    for (;;) {
        struct stat st {};
        if (stat(folder.c_str(), &st) != 0 || !OwnerIsUs(st.st_uid) ||
            (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            return true;
        if (folder == "/")
            return false;
        folder = FolderPart(folder.c_str());
    }
}

int OpenMaybeShared(const char *path, int flags, bool shared, mode_t mode)
{
    if (!shared)
        return open(path, flags, mode);
    const int fd = open(path, flags | O_NOFOLLOW | O_NONBLOCK, mode);
    if (fd >= 0 && !(flags & O_NONBLOCK))
        ClearNonBlocking(fd);
    return fd;
}

namespace shared {

// A new empty file of ours in place of whatever is at path: made under a
// temporary name beside it, given its mode, renamed over. A folder there
// cannot be renamed over by a file: it is set aside first.
UniqueFd ReplaceWithOwnFile(const char *path, mode_t mode)
{
    std::string temp = std::string(path) + "." + std::to_string(getpid()) + ".XXXXXX";
    UniqueFd fd(mkostemp(temp.data(), O_CLOEXEC));
    if (!fd.Valid())
        return {};
    if (fchmod(fd.Get(), mode) != 0 || RenameIntoPlace(temp.c_str(), path, AtTarget::SetAside) != 0) {
        const int saved = errno;
        unlink(temp.c_str());
        errno = saved;
        return {};
    }
    return fd;
}

UniqueFd OpenOwn(const char *path, int flags)
{
    // O_TRUNC waits until the file is known to be ours: truncating first
    // would empty another user's file before the check.
    const bool truncate = (flags & O_TRUNC) != 0;
    flags &= ~(O_CREAT | O_EXCL | O_TRUNC);
    UniqueFd fd(open(path, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid()) {
        // A link (ELOOP), a FIFO without a reader (ENXIO) or a folder
        // (EISDIR) is no file of ours: missing, as far as we are concerned.
        if (errno == ELOOP || errno == ENXIO || errno == EISDIR)
            errno = ENOENT;
        return {};
    }
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0)
        return {};
    if (!PrivateRegularFile(st)) {
        YLOG_ERR("%s is not a file of ours (type %o, owner %u, mode %04o); not used.", path,
                 static_cast<unsigned>(st.st_mode & S_IFMT), static_cast<unsigned>(st.st_uid),
                 static_cast<unsigned>(st.st_mode & 07777));
        errno = ENOENT;
        return {};
    }
    // The status flags are the ones it was opened with: they are set again
    // without the non-blocking mode, with no question first.
    fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);
    if (truncate && ftruncate(fd.Get(), 0) != 0)
        return {};
    return fd;
}

UniqueFd OpenOwnForWrite(const char *path, int flags, mode_t mode)
{
    mode &= 07777;
    for (int attempt = 0; attempt < 3; ++attempt) {
        UniqueFd fd = OpenOwn(path, flags);
        if (fd.Valid()) {
            struct stat st {};
            if (fstat(fd.Get(), &st) == 0 && (st.st_mode & 07777) != mode &&
                fchmod(fd.Get(), mode) != 0)
                return {};
            return fd;
        }
        if (errno != ENOENT)
            return {};
        struct stat st {};
        if (lstat(path, &st) != 0) {
            if (errno != ENOENT)
                return {};
            fd.Reset(open(path, (flags & ~O_TRUNC) | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          mode));
            if (!fd.Valid()) {
                if (errno == EEXIST)
                    continue;  // someone was quicker: look again at what is there
                return {};
            }
            if (fchmod(fd.Get(), mode) != 0)  // the umask took bits away
                return {};
        } else if (PrivateRegularFile(st)) {
            // Another writer of ours made it since the open found nothing:
            // that one is used, never replaced under its lock.
            continue;
        } else {
            YLOG_ERR("%s is not a file of ours; replaced.", path);
            fd = ReplaceWithOwnFile(path, mode);
            if (!fd.Valid())
                return {};
        }
        if (flags & O_APPEND)
            fcntl(fd.Get(), F_SETFL, O_APPEND);
        return fd;
    }
    errno = EEXIST;
    return {};
}

UniqueFd EnsureOwnFolder(const char *path, mode_t mode)
{
    mode &= 07777;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // 0700 until the mode is set through the descriptor: the folder is
        // never open to others for a moment, whatever the umask.
        if (mkdir(path, 0700) != 0 && errno != EEXIST)
            return {};
        UniqueFd fd(open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        // One of ours that others could write is no longer ours alone: what
        // they left inside stays whatever its mode becomes.
        if (fd.Valid() && fstat(fd.Get(), &st) == 0 && PrivateFolder(st)) {
            if ((st.st_mode & 07777) != mode && fchmod(fd.Get(), mode) != 0)
                return {};
            ClearNonBlocking(fd.Get());
            return fd;
        }
        if (!fd.Valid() && errno != ELOOP && errno != ENOTDIR)
            return {};
        YLOG_ERR("%s is not a folder of ours; set aside and made again.", path);
        if (!SetAside(path))
            return {};
    }
    errno = EEXIST;
    return {};
}

bool SetAside(const char *path) { return SetAsideAt(AT_FDCWD, path); }

bool SetAsideAt(int dirFd, const char *name)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string aside = std::string(name) + ".untrusted." + RandomTag();
        if (RenameNoReplaceAt(dirFd, name, dirFd, aside.c_str()) == 0)
            return true;
        if (errno == ENOENT)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

pid_t TemporaryOwner(std::string_view name, std::string_view stem,
                     const std::function<bool(std::string_view)> &restOk)
{
    if (name.size() < stem.size() + 2 || name.substr(0, stem.size()) != stem ||
        name[stem.size()] != '.')
        return 0;
    std::string_view rest = name.substr(stem.size() + 1);
    const std::size_t dot = rest.find('.');
    const std::string_view digits = rest.substr(0, dot);
    if (digits.empty() || digits.size() > 10)
        return 0;
    long pid = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return 0;
        pid = pid * 10 + (c - '0');
    }
    if (pid <= 0 || pid > INT32_MAX)
        return 0;
    const std::string_view tail = dot == std::string_view::npos ? std::string_view{}
                                                                  : rest.substr(dot + 1);
    if (restOk && !restOk(tail))
        return 0;
    return static_cast<pid_t>(pid);
}

void RemoveDeadTemporaries(const std::string &folder, std::string_view stem,
                           const std::function<bool(std::string_view)> &restOk,
                           std::initializer_list<const char *> stagedFiles)
{
    UniqueFd dirFd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd.Valid())
        return;
    DIR *dir = fdopendir(dirFd.Get());
    if (dir == nullptr)
        return;
    const int dfd = dirFd.Release();
    const pid_t self = getpid();
    while (const dirent *entry = readdir(dir)) {
        const pid_t pid = TemporaryOwner(entry->d_name, stem, restOk);
        if (pid == 0 || pid == self || kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        struct stat st {};
        if (fstatat(dfd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != geteuid())
            continue;
        if (S_ISREG(st.st_mode)) {
            unlinkat(dfd, entry->d_name, 0);
        } else if (S_ISDIR(st.st_mode) && stagedFiles.size() != 0) {
            const UniqueFd staged(
                openat(dfd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            struct stat opened {};
            if (!staged.Valid() || fstat(staged.Get(), &opened) != 0 ||
                opened.st_ino != st.st_ino || opened.st_uid != geteuid())
                continue;
            for (const char *file : stagedFiles)
                unlinkat(staged.Get(), file, 0);
            unlinkat(dfd, entry->d_name, AT_REMOVEDIR);
        }
    }
    closedir(dir);
}

}  // namespace shared

}  // namespace ylib
