#include "core/internal/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/fd_io.h"
#include "core/internal/log.h"
#include "ylib_error.h"

namespace ylib {

namespace {

// Room for the target's path, ".XXXXXX" and the NUL.
constexpr std::size_t kTempNameSize = 4096;
constexpr char kTempSuffix[] = ".XXXXXX";

}  // namespace

int AtomicFile::Create(const char *target)
{
    Discard();
    const std::size_t len = std::strlen(target);
    if (len + sizeof kTempSuffix > kTempNameSize)
        return YLIB_ERR_OPEN;
    std::string name(target);
    name += kTempSuffix;
    const int fd = mkostemp(name.data(), O_CLOEXEC);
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

int AtomicFile::Commit(uid_t owner, gid_t group, mode_t mode)
{
    if (!out_)
        return YLIB_ERR_WRITE;
    FILE *fp = out_.Get();
    const int fd = fileno(fp);
    if (std::ferror(fp) || std::fflush(fp) != 0 || fsync(fd) != 0 || fchown(fd, owner, group) != 0 ||
        fchmod(fd, mode & 07777) != 0) {
        Discard();
        return YLIB_ERR_WRITE;
    }
    if (!out_.Close()) {
        Discard();
        return YLIB_ERR_WRITE;
    }
    if (rename(temp_.c_str(), target_.c_str()) != 0) {
        Discard();
        return YLIB_ERR_RENAME;
    }
    temp_.clear();
    SyncFolderOf(target_);
    return 0;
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
    UniqueFd fd(open(target, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd.Valid())
        return YLIB_ERR_OPEN;
    bool ok = WriteFull(fd.Get(), content.data(), content.size());
    ok = ok && fsync(fd.Get()) == 0;
    ok = fd.Close() && ok;
    if (!ok) {
        // The file did not exist before this call: leave none behind.
        unlink(target);
        return YLIB_ERR_WRITE;
    }
    SyncFolderOf(target);
    return 0;
}

void SyncFolderOf(const std::string &path)
{
    const std::size_t slash = path.find_last_of('/');
    std::string folder;
    if (slash == std::string::npos)
        folder = ".";
    else if (slash == 0)
        folder = "/";
    else
        folder = path.substr(0, slash);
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
