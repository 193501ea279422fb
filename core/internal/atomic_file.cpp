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

int AtomicFile::Create(const char *target)
{
    Discard();
    std::string name(target);
    name += '.';
    name += std::to_string(getpid());
    name += '.';
    name += kTempRandom;
    if (name.size() + 1 > kTempNameSize)
        return YLIB_ERR_OPEN;
    RemoveDeadTemporaries(target);
    // O_EXCL already refuses a link planted at the name; O_NOFOLLOW says so.
    const int fd = mkostemp(name.data(), O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return YLIB_ERR_OPEN;
    FILE *fp = fdopen(fd, "w");
    if (fp == nullptr) {
        close(fd);
        unlink(name.c_str());
        return YLIB_ERR_OPEN;
    }
    // Whole files are copied through here: fewer, larger writes.
    setvbuf(fp, nullptr, _IOFBF, 65536);
    target_ = target;
    temp_ = std::move(name);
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

int AtomicFile::Commit(uid_t owner, gid_t group, mode_t mode)
{
    int rc = Finish(owner, group, mode, true);
    if (rc != 0)
        return rc;
    if (rename(temp_.c_str(), target_.c_str()) != 0) {
        Discard();
        return YLIB_ERR_RENAME;
    }
    temp_.clear();
    SyncFolderOf(target_);
    return 0;
}

int AtomicFile::CommitNew(mode_t mode)
{
    int rc = Finish(0, 0, mode, false);
    if (rc != 0)
        return rc;
    // A hard link takes the name only while it is free. Where the file
    // system has no hard links, a rename that refuses to replace does.
    if (link(temp_.c_str(), target_.c_str()) == 0) {
        Discard();  // the temporary name only
        SyncFolderOf(target_);
        return 0;
    }
    int err = errno;
    if (err == EPERM || err == EOPNOTSUPP || err == EMLINK) {
        if (RenameNoReplaceAt(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str()) == 0) {
            temp_.clear();
            SyncFolderOf(target_);
            return 0;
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

void SyncFolderOf(const std::string &path)
{
    const std::string folder = FolderOf(path);
    UniqueFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.Valid() || fsync(dir.Get()) != 0)
        YLOG_ERR("fsync(%s) failed, errno=%m", folder.c_str());
}

bool WriteAll(FILE *out, std::string_view text)
{
    // Unlocked: a stream of ours is never shared between threads.
    return text.empty() || fwrite_unlocked(text.data(), 1, text.size(), out) == text.size();
}

}  // namespace ylib
