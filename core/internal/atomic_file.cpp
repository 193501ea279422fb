#include "core/internal/atomic_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <dirent.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/kernel_calls.h"
#include "core/internal/log.h"
#include "core/internal/shared_folder.h"
#include "ylib_error.h"

namespace ylib {

namespace {

// Room for the temporary file's name and its NUL.
constexpr std::size_t kTempNameSize = 4096;
constexpr char kTempRandom[] = "XXXXXX";

std::string FolderOf(const std::string &path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string BaseOf(const std::string &path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool IsTempRandomPart(std::string_view rest)
{
    return rest.size() == 6 && std::all_of(rest.begin(), rest.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) != 0;
           });
}

void RemoveDeadTemporaries(const std::string &target)
{
    shared::RemoveDeadTemporaries(FolderOf(target), BaseOf(target), IsTempRandomPart);
}

std::vector<std::string> FilesOfTheirOwn(const std::string &folder,
                                         std::vector<std::string> names)
{
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    const auto listed = [&sorted](std::string_view name) {
        return std::binary_search(sorted.begin(), sorted.end(), name);
    };
    // The target of a temporary's name when that target is listed: the
    // name up to the dot before "<pid>.XXXXXX".
    const auto targetOf = [&listed](std::string_view name) -> std::string_view {
        const std::size_t last = name.rfind('.');
        if (last == std::string_view::npos || last == 0)
            return {};
        const std::size_t dot = name.rfind('.', last - 1);
        if (dot == std::string_view::npos || dot == 0)
            return {};
        const std::string_view target = name.substr(0, dot);
        if (!listed(target) || shared::TemporaryOwner(name, target, IsTempRandomPart) == 0)
            return {};
        return target;
    };
    std::vector<std::string> own;
    std::vector<std::string> cleared;
    for (std::string &name : names) {
        const std::string_view target = targetOf(name);
        if (target.empty()) {
            own.push_back(std::move(name));
            continue;
        }
        if (std::find(cleared.begin(), cleared.end(), target) == cleared.end()) {
            cleared.emplace_back(target);
            RemoveDeadTemporaries(folder + "/" + cleared.back());
        }
    }
    return own;
}

int AtomicFile::Create(const char *target)
{
    std::string name(target);
    name += '.';
    name += std::to_string(getpid());
    name += '.';
    name += kTempRandom;
    return Open(target, std::move(name), false);
}

int AtomicFile::CreateAt(const char *target, const char *temp)
{
    return Open(target, temp, true);
}

int AtomicFile::Open(std::string target, std::string temp, bool fixed)
{
    Discard();
    if (temp.size() + 1 > kTempNameSize)
        return YLIB_ERR_OPEN;
    int fd = -1;
    if (fixed) {
        // A leftover of a killed writer goes; what cannot be removed (a
        // folder another user made at the name) is moved out of the way.
        if (unlink(temp.c_str()) != 0 && errno != ENOENT && !shared::SetAside(temp.c_str()))
            return YLIB_ERR_OPEN;
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } else {
        RemoveDeadTemporaries(target);
        // O_EXCL already refuses a link planted at the name; O_NOFOLLOW says so.
        fd = mkostemp(temp.data(), O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd < 0)
        return YLIB_ERR_OPEN;
    FILE *fp = fdopen(fd, "w");
    if (fp == nullptr) {
        close(fd);
        unlink(temp.c_str());
        return YLIB_ERR_OPEN;
    }
    // Whole files are copied through here: fewer, larger writes.
    setvbuf(fp, nullptr, _IOFBF, 65536);
    target_ = std::move(target);
    temp_ = std::move(temp);
    out_.Reset(fp);
    return 0;
}

int AtomicFile::Finish(uid_t owner, gid_t group, mode_t mode, bool changeOwner)
{
    if (!out_)
        return YLIB_ERR_WRITE;
    FILE *fp = out_.Get();
    const int fd = fileno(fp);
    if (std::ferror(fp) || std::fflush(fp) != 0 || fsync(fd) != 0 ||
        (changeOwner && fchown(fd, owner, group) != 0) || fchmod(fd, mode & 07777) != 0) {
        Discard();
        return YLIB_ERR_WRITE;
    }
    if (!out_.Close()) {
        Discard();
        return YLIB_ERR_WRITE;
    }
    return 0;
}

namespace {

// RenameIntoPlace, telling whether the rename itself was made (from is
// gone) when what failed was the folder's sync after it.
int RenameThenSync(const char *from, const char *to, AtTarget at, bool &renamed)
{
    renamed = false;
    if (rename(from, to) != 0) {
        if (at != AtTarget::SetAside ||
            !(errno == EISDIR || errno == ENOTEMPTY || errno == EEXIST))
            return -1;
        const int err = errno;
        if (!shared::SetAside(to)) {
            errno = err;
            return -1;
        }
        if (rename(from, to) != 0)
            return -1;
    }
    renamed = true;
    return SyncFolderOf(to) ? 0 : -1;
}

}  // namespace

int AtomicFile::Commit(uid_t owner, gid_t group, mode_t mode)
{
    int rc = Finish(owner, group, mode, true);
    if (rc != 0)
        return rc;
    bool renamed = false;
    if (RenameThenSync(temp_.c_str(), target_.c_str(), AtTarget::Keep, renamed) != 0) {
        if (renamed)
            temp_.clear();  // the name is the target's now
        Discard();
        return YLIB_ERR_RENAME;
    }
    temp_.clear();
    return 0;
}

int AtomicFile::CommitNew(mode_t mode)
{
    int rc = Finish(0, 0, mode, false);
    if (rc != 0)
        return rc;
    // A hard link takes the name only while it is free. Where the file
    // system has no hard links, a rename that refuses to replace does.
    // The new name that the folder's sync could not make lasting is taken
    // back: the target is made whole or not at all, and the retry makes it.
    const auto lasting = [this] {
        if (SyncFolderOf(target_))
            return 0;
        unlink(target_.c_str());
        return YLIB_ERR_WRITE;
    };
    if (link(temp_.c_str(), target_.c_str()) == 0) {
        Discard();  // the temporary name only
        return lasting();
    }
    int err = errno;
    if (err == EPERM || err == EOPNOTSUPP || err == EMLINK) {
        if (RenameNoReplaceAt(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str()) == 0) {
            temp_.clear();
            return lasting();
        }
        err = errno;
    }
    Discard();
    return err == EEXIST ? YLIB_ERR_OPEN : YLIB_ERR_WRITE;
}

void AtomicFile::Discard()
{
    out_.Reset();
    if (!temp_.empty()) {
        unlink(temp_.c_str());
        temp_.clear();
    }
}

int ReplaceFileContent(const char *target, std::string_view content, uid_t owner, gid_t group,
                       mode_t mode)
{
    AtomicFile tmp;
    int rc = tmp.Create(target);
    if (rc != 0)
        return rc;
    if (!WriteAll(tmp.Stream(), content))
        return YLIB_ERR_WRITE;
    return tmp.Commit(owner, group, mode);
}

int CreateNewFile(const char *target, std::string_view content)
{
    AtomicFile tmp;
    int rc = tmp.Create(target);
    if (rc != 0)
        return rc;
    if (!WriteAll(tmp.Stream(), content))
        return YLIB_ERR_WRITE;
    return tmp.CommitNew(0644);
}

int CopyFileContent(const char *from, const char *to, const Ownership *given)
{
    // Non-blocking: a FIFO planted at from is refused, never waited on.
    UniqueFd in(open(from, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!in.Valid() || fstat(in.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return YLIB_ERR_READ;
    AtomicFile out;
    if (const int rc = out.Create(to); rc != 0)
        return rc;
    char block[1 << 15];
    for (;;) {
        const ssize_t got = read(in.Get(), block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return YLIB_ERR_READ;
        if (got == 0)
            break;
        if (!WriteAll(out.Stream(), std::string_view(block, static_cast<std::size_t>(got))))
            return YLIB_ERR_WRITE;
    }
    if (given != nullptr)
        return out.Commit(given->uid, given->gid, given->mode);
    const mode_t mask = umask(0);
    umask(mask);
    const Ownership kept = KeptOwnership(to, st.st_mode & 0777 & ~mask);
    return out.Commit(kept.uid, kept.gid, kept.mode);
}

Ownership KeptOwnership(const char *target, mode_t newMode)
{
    struct stat st {};
    if (stat(target, &st) == 0)
        return {st.st_uid, st.st_gid, st.st_mode & 07777};
    return {geteuid(), getegid(), newMode};
}

int RenameIntoPlace(const char *from, const char *to, AtTarget at)
{
    bool renamed = false;
    return RenameThenSync(from, to, at, renamed);
}

int SyncAndRenameIntoPlace(const char *from, const char *to, AtTarget at)
{
    {
        UniqueFd file(open(from, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (!file.Valid() || fstat(file.Get(), &st) != 0)
            return -1;
        if (!S_ISREG(st.st_mode)) {
            errno = EINVAL;
            return -1;
        }
        if (fsync(file.Get()) != 0)
            return -1;
    }
    return RenameIntoPlace(from, to, at);
}

bool SyncFolderOf(const std::string &path)
{
    const std::string folder = FolderOf(path);
    UniqueFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Valid() && fsync(dir.Get()) == 0)
        return true;
    const int err = errno;
    YLOG_ERR("fsync(%s) failed, errno=%m", folder.c_str());
    errno = err;
    return false;
}

bool WriteAll(FILE *out, std::string_view text)
{
    // Unlocked: a stream of ours is never shared between threads.
    return text.empty() || fwrite_unlocked(text.data(), 1, text.size(), out) == text.size();
}

}  // namespace ylib
