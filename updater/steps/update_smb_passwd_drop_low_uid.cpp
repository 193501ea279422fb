#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/atomic_file.h"
#include "updater/steps/internal/step_files.h"
#include "updater/steps/internal/account_cleanup.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"

namespace {

constexpr const char *kSmbPasswd = "/usr/zelk/etc/private/smbpasswd";

// An entry line of a uid below 1024: "name:uid:..." after leading blanks.
bool IsLowUidEntry(const std::string &line)
{
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos) return false;
    const char c = line[i];
    if (c == '#' || c == '\r' || c == '\n') return false;
    const size_t colon = line.find(':', i);
    if (colon == std::string::npos) return false;
    size_t j = colon + 1;
    unsigned long uid = 0;
    bool digits = false;
    while (j < line.size() && line[j] >= '0' && line[j] <= '9') {
        if (uid < 100000) uid = uid * 10 + static_cast<unsigned long>(line[j] - '0');
        digits = true;
        ++j;
    }
    return digits && j < line.size() && line[j] == ':' && uid < 1024;
}

}  // namespace

extern "C" int UpdateSmbPasswdDropLowUid(void)
{
    updt::steps::FilePtr in(fopen(kSmbPasswd, "re"));
    if (!in) return -1;
    struct stat st {};
    if (fstat(fileno(in.get()), &st) != 0) return -1;
    char temp[] = "/usr/zelk/etc/private/smbpasswd.XXXXXX";
    const int fd = mkstemp(temp);
    if (fd < 0) {
        STEP_LOG("mkstemp tmpfile failed, %m");
        return -1;
    }
    // The copy is made 0600 by mkstemp and takes the file's owner and mode
    // before it is renamed over it.
    updt::steps::FilePtr out(fdopen(fd, "w"));
    if (!out) {
        STEP_LOG("open tmpfile failed, %m");
        close(fd);
        unlink(temp);
        return -1;
    }
    char *buf = nullptr;
    size_t cb = 0;
    ssize_t n;
    while ((n = getline(&buf, &cb, in.get())) >= 0) {
        const std::string line(buf, static_cast<size_t>(n));
        if (IsLowUidEntry(line)) continue;
        if (fputs(line.c_str(), out.get()) == EOF) STEP_LOG("fputs failed (%m) %s", line.c_str());
    }
    free(buf);
    const int readErr = ferror(in.get());
    if (readErr) STEP_LOG("read smbpasswd failed (%m) %d", readErr);
    int writeErr = ferror(out.get()) || fflush(out.get()) != 0 || fsync(fd) != 0 ||
                   fchown(fd, st.st_uid, st.st_gid) != 0 || fchmod(fd, st.st_mode & 07777) != 0;
    if (fclose(out.release()) != 0) writeErr = 1;
    if (writeErr) STEP_LOG("write [%s] failed (%m) %d", temp, writeErr);
    // A read or write error keeps the file as it was and fails the step: a
    // positive result would count as a success.
    if (readErr || writeErr) {
        unlink(temp);
        return -1;
    }
    if (rename(temp, kSmbPasswd) != 0) {
        STEP_LOG("rename [%s] failed (%m)", temp);
        unlink(temp);
        return -1;
    }
    ylib::SyncFolderOf(kSmbPasswd);
    updt::steps::AccountFilesChanged();
    return 0;
}
