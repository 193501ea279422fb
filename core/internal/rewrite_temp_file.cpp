#include "core/internal/rewrite_temp_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/log.h"

namespace ylib {

RewriteTempFile::~RewriteTempFile()
{
    if (fp_ != nullptr)
        std::fclose(fp_);
}

bool RewriteTempFile::Open()
{
    struct stat old {};
    const bool existed = stat(target_, &old) == 0;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = kind_ == FileKind::Secret ? 0600 : 0644;
    if (existed) {
        owner = old.st_uid;
        group = old.st_gid;
        // A group that could read a password file keeps that; nobody else
        // gains it, and nothing becomes writable by others.
        mode = kind_ == FileKind::Secret ? (old.st_mode & 0640) : (old.st_mode & 0755);
    }
    if (unlink(temp_) != 0 && errno != ENOENT)
        return false;
    const int fd = open(temp_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (fchown(fd, owner, group) != 0 || fchmod(fd, mode) != 0) {
        const int err = errno;
        close(fd);
        unlink(temp_);
        errno = err;
        return false;
    }
    fp_ = fdopen(fd, "w");
    if (fp_ == nullptr) {
        const int err = errno;
        close(fd);
        unlink(temp_);
        errno = err;
        return false;
    }
    // Files of many short lines (the privilege file is written line by
    // line): a larger buffer makes a write per 64 KiB, not per 4 KiB.
    setvbuf(fp_, nullptr, _IOFBF, 64 * 1024);
    return true;
}

void RewriteTempFile::Write(std::string_view text)
{
    if (err_ != 0 || fp_ == nullptr)
        return;
    if (std::fwrite(text.data(), 1, text.size(), fp_) != text.size()) {
        err_ = errno != 0 ? errno : EIO;
        failedStep_ = "fflush";
    }
}

int RewriteTempFile::Finish()
{
    if (err_ == 0 && std::fflush(fp_) != 0) {
        err_ = errno;
        failedStep_ = "fflush";
    }
    if (err_ == 0 && fsync(fileno(fp_)) != 0) {
        err_ = errno;
        failedStep_ = "fsync";
    }
    return err_ == 0 ? 0 : -1;
}

bool RewriteTempFile::Close()
{
    if (fp_ == nullptr)
        return true;
    const bool ok = std::fclose(fp_) == 0;
    fp_ = nullptr;
    return ok;
}

int OpenRewriteTempFiles(std::span<RewriteTempFile *const> files)
{
    // A kill between two removals must never leave the first file gone and
    // a stale one of the others behind: the next open would take that one
    // for a whole file of a rewrite stopped among its renames.
    for (auto f = files.rbegin(); f != files.rend(); ++f) {
        if (unlink((*f)->TempPath()) != 0 && errno != ENOENT) {
            YLOG_ERR("fail to open file[%s]", (*f)->TempPath());
            YLIB_SET_ERR(YLIB_ERR_OPEN);
            return -1;
        }
    }
    for (RewriteTempFile *f : files) {
        if (!f->Open()) {
            YLOG_ERR("fail to open file[%s]", f->TempPath());
            YLIB_SET_ERR(YLIB_ERR_OPEN);
            return -1;
        }
    }
    return 0;
}

int FinishRewriteTempFiles(std::span<RewriteTempFile *const> files)
{
    for (RewriteTempFile *f : files) {
        if (f->Finish() == 0)
            continue;
        errno = f->Error();
        if (std::strcmp(f->FailedStep(), "fsync") == 0) {
            YLOG_ERR("fsync() failed!! errno=%d/%m", f->Error());
            YLIB_SET_ERR(YLIB_ERR_WRITE);
        } else {
            YLOG_ERR("fflush() failed!! errno=%d/%m", f->Error());
            YLIB_SET_ERR(f->Error() == ENOSPC ? YLIB_ERR_NO_SPACE : YLIB_ERR_WRITE);
        }
        return -1;
    }
    return 0;
}

}  // namespace ylib
