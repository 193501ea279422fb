#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "updater/steps/internal/step_files.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_lock.h"

namespace {

constexpr const char *kWriteOnlyConf = "/usr/zelk/etc/smb.conf";
constexpr const char *kWriteOnlyCopy = "/usr/zelk/etc/smb.conf.tmp";

// Rewrites the configuration; false on any failure, the copy then removed.
bool ConvertWriteOnly()
{
    updt::steps::FilePtr in(fopen(kWriteOnlyConf, "r"));
    struct stat st {};
    if (!in || fstat(fileno(in.get()), &st) != 0) {
        STEP_LOG("Failed to open %s (%s)", kWriteOnlyConf, strerror(errno));
        return false;
    }
    unlink(kWriteOnlyCopy);
    const int fd = open(kWriteOnlyCopy, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        STEP_LOG("Failed to open %s (%s)", kWriteOnlyCopy, strerror(errno));
        return false;
    }
    updt::steps::FilePtr out(fdopen(fd, "w"));
    if (!out) {
        close(fd);
        unlink(kWriteOnlyCopy);
        STEP_LOG("Failed to open %s (%s)", kWriteOnlyCopy, strerror(errno));
        return false;
    }
    bool ok = fchown(fd, st.st_uid, st.st_gid) == 0 && fchmod(fd, st.st_mode & 07777) == 0;
    char *line = nullptr;
    size_t cap = 0;
    ssize_t len;
    while (ok && (len = getline(&line, &cap, in.get())) >= 0) {
        const std::string_view text(line, static_cast<std::size_t>(len));
        std::string_view put = text;
        if (text.find("ftp write only") != std::string_view::npos)
            put = text.find("yes") != std::string_view::npos
                      ? "\tftp disable list=yes\n\tftp disable modify=yes\n"
                        "\tftp disable download=yes\n"
                      : "";
        ok = fwrite(put.data(), 1, put.size(), out.get()) == put.size();
    }
    free(line);
    ok = ok && !ferror(in.get()) && fflush(out.get()) == 0 && fsync(fd) == 0;
    if (fclose(out.release()) != 0)
        ok = false;
    if (ok && rename(kWriteOnlyCopy, kWriteOnlyConf) != 0) {
        STEP_LOG("Failed to rename %s (%s)", kWriteOnlyCopy, strerror(errno));
        ok = false;
    }
    if (!ok)
        unlink(kWriteOnlyCopy);
    return ok;
}

}  // namespace

extern "C" int UpdateConvertFTPWriteOnly(void)
{
    // Other writers of the Samba configuration hold the same lock while
    // they rewrite it; without it their change or this one would be lost.
    if (YLIBCFileLock(YLIB_LOCK_SMB | YLIB_LOCK_EX | YLIB_LOCK_NB, 5) != 0) {
        STEP_LOG_ERR_COLON("UpdateConvertFTPWriteOnly", -1);
        return -1;
    }
    const int result = ConvertWriteOnly() ? 0 : -1;
    YLIBCFileUnlock(YLIB_LOCK_SMB);
    STEP_LOG_ERR_COLON("UpdateConvertFTPWriteOnly", result);
    return result;
}
