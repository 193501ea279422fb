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
#include "ylib_error.h"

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
    // The copy is made 0600 and takes the file's owner and mode as it is
    // renamed over it; one a killed run left is removed here.
    ylib::AtomicFile copy;
    if (copy.Create(kSmbPasswd) != 0) {
        STEP_LOG("mkstemp tmpfile failed, %m");
        return -1;
    }
    FILE *out = copy.Stream();
    char *buf = nullptr;
    size_t cb = 0;
    ssize_t n;
    while ((n = getline(&buf, &cb, in.get())) >= 0) {
        const std::string line(buf, static_cast<size_t>(n));
        if (IsLowUidEntry(line)) continue;
        if (fputs(line.c_str(), out) == EOF) STEP_LOG("fputs failed (%m) %s", line.c_str());
    }
    free(buf);
    const int readErr = ferror(in.get());
    if (readErr) STEP_LOG("read smbpasswd failed (%m) %d", readErr);
    const int writeErr = ferror(out);
    if (writeErr) STEP_LOG("write [%s] failed (%m) %d", copy.TempPath().c_str(), writeErr);
    // A read or write error keeps the file as it was and fails the step: a
    // positive result would count as a success.
    if (readErr) return -1;
    if (writeErr) return updt::steps::FailedWrite(YLIB_ERR_WRITE, __LINE__);
    const std::string temp = copy.TempPath();
    if (const int rc = copy.Commit(st.st_uid, st.st_gid, st.st_mode & 07777); rc != 0) {
        if (rc == YLIB_ERR_RENAME)
            STEP_LOG("rename [%s] failed (%m)", temp.c_str());
        else
            STEP_LOG("write [%s] failed (%m) %d", temp.c_str(), 1);
        return updt::steps::FailedWrite(rc, __LINE__);
    }
    updt::steps::AccountFilesChanged(updt::steps::AccountDbs::Users);
    return 0;
}
